// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace tilmo::platform {

// A file written by a program that must not be held up by it: opened without waiting and
// without truncating, and each write waits only a moment for a slow reader.
class OutputFile {
 public:
  OutputFile();
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  OutputFile(OutputFile&&) noexcept;
  OutputFile& operator=(OutputFile&&) noexcept;

  // Opens `path` for writing, creating it if need be. The error, or none;
  // std::errc::no_such_device_or_address for a FIFO that no program reads.
  std::error_code Open(const std::string& path);
  bool IsOpen() const;
  // Whether the open file is the file that `path` names, under whatever name.
  bool Is(const std::string& path) const;
  // Empties a regular file; anything else (a FIFO, a device) stays as it is.
  std::error_code TruncateRegular();
  // Writes all of `bytes`, in one system write where it can. A reader that makes no room
  // within `stall_ms` ends it with std::errc::resource_unavailable_try_again.
  std::error_code WriteAll(std::string_view bytes, int stall_ms);

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
};

}  // namespace tilmo::platform
