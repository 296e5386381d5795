// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <optional>
#include <string>

namespace tilmo::platform {

// Who a device belongs to, as the file system says: enough to tell a user how to get the
// rights to it.
struct DeviceOwner {
  std::string user;   // the owner's name, or the number where it has none
  std::string group;  // the same for the group
  unsigned mode = 0;  // the permission bits
};

// The owner of the device at `path`; none where the system cannot tell (no such file, no
// owners on this system).
std::optional<DeviceOwner> DeviceOwnerOf(const std::string& path);

}  // namespace tilmo::platform
