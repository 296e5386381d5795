// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/saved_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/posix/scoped_fd.h"

namespace tilmo::platform {

namespace {

std::error_code LastError() {
  return {errno, std::generic_category()};
}

std::error_code WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? LastError() : std::make_error_code(std::errc::io_error);
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

std::error_code SaveFileWhole(const std::string& path, std::span<const std::uint8_t> bytes,
                              bool replace) {
  const std::filesystem::path target(path);
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  // A hidden name beside the target, unique to this call: the rename stays within one file
  // system, and a crash leaves at most this file, never a half-written target.
  std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  ScopedFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd) return LastError();
  temp = name.data();
  std::error_code error = WriteAll(fd.Get(), bytes);
  if (!error && ::fchmod(fd.Get(), 0644) != 0) error = LastError();
  if (!error && ::fsync(fd.Get()) != 0) error = LastError();
  fd.Reset();
  if (!error) {
    if (replace) {
      if (::rename(temp.c_str(), path.c_str()) != 0) error = LastError();
    } else if (::link(temp.c_str(), path.c_str()) != 0) {
      // A link never replaces a file that came under the name meanwhile.
      error = LastError();
    }
  }
  // The temporary name goes either way: renamed, linked, or failed.
  ::unlink(temp.c_str());
  if (error) return error;
  // The new name itself reaches the disk with its directory.
  const ScopedFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd) ::fsync(dir_fd.Get());
  return {};
}

}  // namespace tilmo::platform
