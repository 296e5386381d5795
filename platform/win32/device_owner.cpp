// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/device_owner.h"

namespace tilmo::platform {

// A COM port has no owner and group that the user could join.
std::optional<DeviceOwner> DeviceOwnerOf(const std::string&) {
  return std::nullopt;
}

}  // namespace tilmo::platform
