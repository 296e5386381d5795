// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <system_error>

namespace tilmo::platform {

// Puts `bytes` under `path` whole or not at all: they go to a new file beside it, which is
// flushed to the disk and then takes the name. Where `replace` is false an existing file under
// the name is left as it is (std::errc::file_exists). Nothing is left behind on a failure.
std::error_code SaveFileWhole(const std::string& path, std::span<const std::uint8_t> bytes,
                              bool replace);

}  // namespace tilmo::platform
