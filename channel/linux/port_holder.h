// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <optional>
#include <string>

namespace tilmo {

// Another program's hold on a serial device, as the kernel shows it.
struct PortHold {
  std::string holder;  // "minicom (pid 1234)"; empty when the holder cannot be seen
};

// The hold that the lock table (laid out as /proc/locks) shows on the device at `path`: a flock
// lock, the kind a channel takes on a port it opens, whoever took it; record locks, which stop
// no channel, are not holds. Opens nothing.
std::optional<PortHold> LockedPortHold(const std::string& path,
                                       const std::string& lock_table = "/proc/locks");

// The hold on the device at `path` that would make a channel's open fail: a lock in the table,
// or, trying the open as the channel does (closed again at once), the exclusive-use mode of a
// terminal or a lock the table does not show. For a port whose open has failed already.
std::optional<PortHold> FindPortHold(const std::string& path);

// Who holds the device at `path`, for an open that a hold has refused already: the lock table's
// holder, or else another process that has the device open; empty when neither shows. Opens
// nothing.
std::string PortHolderName(const std::string& path);

}  // namespace tilmo
