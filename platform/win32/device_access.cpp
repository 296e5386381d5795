// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/device_access.h"

namespace tilmo::platform {

// Windows grants devices by their own access lists, not by a group the user could join; a port
// that may not be opened says so at its open.
std::error_code ReadWriteAccess(const std::string& /*path*/) {
  return {};
}

}  // namespace tilmo::platform
