// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/posix/scoped_fd.h"

namespace tilmo::platform {

namespace {

// Checks files by name and reads one whole into memory. The checks call stat on the path and open
// nothing, so a lock held elsewhere does not affect them. The read looks again with fstat on its
// own descriptor, since the name may lead to something else by then.
std::error_code LastError() {
  return {errno, std::generic_category()};
}

}  // namespace

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::uintmax_t> FileSize(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::uintmax_t>(info.st_size);
}

std::string FullPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path : full.string();
}

std::error_code ReadWholeFile(const std::string& path, std::string& content) {
  content.clear();
  // Non-blocking, so that a FIFO put in the file's place cannot hold the open.
  const ScopedFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.Get() < 0) return LastError();
  // Nobody else may hold the file while it is read.
  if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) return LastError();
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) return LastError();
  if (S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::is_a_directory);
  // A FIFO or a device can get this far, and its st_size would not tell how much there is to read.
  if (!S_ISREG(info.st_mode)) return std::make_error_code(std::errc::invalid_argument);
  // The size is fixed here: bytes appended later are not read.
  content.resize(static_cast<std::size_t>(info.st_size));
  std::size_t got = 0;
  while (got < content.size()) {
    const ssize_t n = ::read(file.Get(), content.data() + got, content.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastError();
    if (n == 0) break;  // the file shrank since fstat
    got += static_cast<std::size_t>(n);
  }
  // Cuts off the unread tail: 100 bytes at fstat but only 60 before the end leave 60.
  content.resize(got);
  return {};
}

}  // namespace tilmo::platform
