// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/device_access.h"

#include <unistd.h>

#include <cerrno>

namespace tilmo::platform {

// Reports why an existing path may not be both read and written; a path not found yields no error.
std::error_code ReadWriteAccess(const std::string& path) {
  if (::access(path.c_str(), F_OK) != 0) return {};
  if (::access(path.c_str(), R_OK | W_OK) == 0) return {};
  return {errno, std::generic_category()};
}

}  // namespace tilmo::platform
