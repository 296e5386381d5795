// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <system_error>

namespace tilmo::platform {

// Whether this user may open the device (or file) at `path` for reading and writing: none when
// he may, or when nothing is there; otherwise why not (std::errc::permission_denied, ...).
std::error_code ReadWriteAccess(const std::string& path);

}  // namespace tilmo::platform
