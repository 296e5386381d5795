#pragma once

#include <stdexcept>
#include <string>

namespace tilmo {

// A file that could not be opened or read; the text names the full path and the reason.
class FileOpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the whole file, holding it exclusively while it is open. Throws FileOpenError.
std::string LoadFileAsString(const std::string& file_name);

// True for an existing file that is not a directory.
bool FileExists(const std::string& file_name);

}  // namespace tilmo
