#pragma once

#include <string>
#include <system_error>

namespace tilmo::platform {

// Reads the whole regular file into `content`, holding it exclusively while it is open (as an
// unshared open would), without ever waiting to open it (a FIFO without a writer, a device).
// The error, or none; besides the system's own: std::errc::operation_would_block when another
// program holds the file, std::errc::is_a_directory, std::errc::invalid_argument for anything
// else that is not a regular file.
std::error_code ReadWholeFile(const std::string& path, std::string& content);

}  // namespace tilmo::platform
