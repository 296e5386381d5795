// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

namespace tilmo::platform {

// Reads the whole regular file into `content`, holding it exclusively while it is open (as an
// unshared open would), without ever waiting to open it (a FIFO without a writer, a device).
// The error, or none; besides the system's own: std::errc::operation_would_block when another
// program holds the file, std::errc::is_a_directory, std::errc::invalid_argument for anything
// else that is not a regular file.
std::error_code ReadWholeFile(const std::string& path, std::string& content);

// The checks before the read, which must find the file by the same name the read will open:
// true for an existing regular file, after following links (not a directory, a FIFO or a
// device); and its size, none where it cannot be read. Another program's hold on the file
// stands in the way of neither: that is the read's to tell.
bool IsRegularFile(const std::string& path);
std::optional<std::uintmax_t> FileSize(const std::string& path);

// The full path of a file name, in the same encoding, for messages; the name as it is where
// the system cannot say.
std::string FullPath(const std::string& path);

}  // namespace tilmo::platform
