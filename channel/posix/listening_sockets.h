// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <set>

namespace tilmo {

// A file on the disk, as stat names it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// The socket files that a stream socket listens on, system-wide, as the system tells without a
// connect to any of them: a socket file not among them was left behind by a program that ended.
// Nothing where the system does not tell (then no socket may be called left behind). Bounded:
// an answer that does not come within a second counts as none.
std::optional<std::set<FileIdentity>> ListeningSocketFiles();

}  // namespace tilmo
