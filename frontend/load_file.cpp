// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/load_file.h"

#include <system_error>

#include "platform/file_read.h"

namespace tilmo {

namespace {

// Reads an image through the platform layer and turns an error code into one sentence for the
// user.
std::string FailureText(const std::string& file_name, std::error_code error) {
  const std::string path = platform::FullPath(file_name);
  // Only these two codes are reworded; for the others the system's own text stands in the
  // sentence.
  const std::string reason = error == std::errc::operation_would_block
                                 ? "The file is in use by another program"
                             : error == std::errc::invalid_argument ? "It is not a regular file"
                                                                    : error.message();
  return "Cannot open file \"" + path + "\". " + reason + ".";
}

}  // namespace

ImageRead LoadFileAsString(const std::string& file_name) {
  std::string content;
  if (const std::error_code error = platform::ReadWholeFile(file_name, content)) {
    return {{}, FailureText(file_name, error)};
  }
  // The string is only a buffer: its bytes, zeros included, go into the image, and the empty error
  // marks a success.
  return {TAB(content.begin(), content.end()), {}};
}

bool FileExists(const std::string& file_name) {
  return platform::IsRegularFile(file_name);
}

}  // namespace tilmo
