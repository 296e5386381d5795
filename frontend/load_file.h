// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <stdexcept>
#include <string>

namespace tilmo {

// A file that could not be opened or read; the text names the full path and the reason.
class FileOpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the whole file, holding it exclusively while it is open. Only a regular file is read,
// and opening never waits (a FIFO without a writer, a device). Throws FileOpenError.
std::string LoadFileAsString(const std::string& file_name);

// True for an existing regular file, after following symbolic links: a directory, a FIFO or a
// device is no image.
bool FileExists(const std::string& file_name);

}  // namespace tilmo
