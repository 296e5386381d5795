// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/scoped_fd.h"

namespace tilmo::platform {

namespace {

// Keeps one non-blocking descriptor for output and bounds the wait when its reader is slow. Open
// puts the descriptor into the handle that the other methods work on; without one, Is answers
// false, while truncating and writing return bad_file_descriptor. Writing tries first and polls
// only once the system reports no room.
std::error_code LastError() {
  return {errno, std::generic_category()};
}

}  // namespace

struct OutputFile::Handle {
  ScopedFd fd;
};

OutputFile::OutputFile() : handle_(std::make_unique<Handle>()) {}
OutputFile::~OutputFile() = default;
OutputFile::OutputFile(OutputFile&&) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&&) noexcept = default;

std::error_code OutputFile::Open(const std::string& path) {
  // Non-blocking: a FIFO without a reader fails at once (ENXIO) instead of waiting for one.
  ScopedFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666));
  if (!fd) return LastError();
  // A moved-from object has lost its handle and gets a new one here.
  if (!handle_) handle_ = std::make_unique<Handle>();
  // Closes the file held before; a failed open returns earlier and leaves that file in use.
  handle_->fd = std::move(fd);
  return {};
}

bool OutputFile::IsOpen() const {
  return handle_ && handle_->fd;
}

bool OutputFile::Is(const std::string& path) const {
  struct stat named {
  }, opened{};
  // Device and inode together identify a file, so a hard or symbolic link to it matches too.
  return IsOpen() && ::stat(path.c_str(), &named) == 0 &&
         ::fstat(handle_->fd.Get(), &opened) == 0 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
}

std::error_code OutputFile::TruncateRegular() {
  if (!IsOpen()) return std::make_error_code(std::errc::bad_file_descriptor);
  struct stat opened {};
  if (::fstat(handle_->fd.Get(), &opened) != 0) return LastError();
  if (S_ISREG(opened.st_mode) && ::ftruncate(handle_->fd.Get(), 0) != 0) return LastError();
  return {};
}

std::error_code OutputFile::WriteAll(std::string_view bytes, int stall_ms) {
  if (!IsOpen()) return std::make_error_code(std::errc::bad_file_descriptor);
  const int fd = handle_->fd.Get();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) return std::make_error_code(std::errc::io_error);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return LastError();
    // No room at present: wait, then go on from `done`. The limit starts anew with each wait, so a
    // slow but steady reader may take longer in total. On a timeout the first `done` bytes are
    // already out.
    pollfd room{fd, POLLOUT, 0};
    if (::poll(&room, 1, stall_ms) <= 0 || (room.revents & POLLOUT) == 0) {
      return std::make_error_code(std::errc::resource_unavailable_try_again);
    }
  }
  return {};
}

}  // namespace tilmo::platform
