#include "cli/trace_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tilmo::cli {

namespace {

// How long one line may wait for a reader of a FIFO or a terminal to make room; after that
// the trace is given up rather than the download held.
constexpr int kTraceStallMs = 100;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string CannotWrite(const std::string& path, int error) {
  const std::string reason =
      error == ENXIO ? "no program is reading from it" : std::strerror(error);
  return "cannot write the trace file " + path + ": " + reason;
}

std::string IsTheImage(const std::string& path) {
  return "the trace file " + path + " is the image itself; name another file";
}

std::filesystem::path Canonical(const std::string& path) {
  std::error_code error;
  return std::filesystem::weakly_canonical(path, error);
}

}  // namespace

TraceFile::~TraceFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string TraceFile::Open(const std::string& path, const std::string& image) {
  struct stat image_info {};
  const bool image_known = ::stat(image.c_str(), &image_info) == 0;
  // Nothing is opened, let alone emptied, that is the image under another name.
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0) {
    if (image_known && SameFile(existing, image_info)) return IsTheImage(path);
  } else if (Canonical(path) == Canonical(image)) {
    return IsTheImage(path);
  }
  // Non-blocking: a FIFO without a reader fails at once (ENXIO) instead of waiting for one.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return CannotWrite(path, errno);
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    const int error = errno;
    ::close(fd);
    return CannotWrite(path, error);
  }
  // The name may have changed hands since it was looked at.
  if (image_known && SameFile(opened, image_info)) {
    ::close(fd);
    return IsTheImage(path);
  }
  if (S_ISREG(opened.st_mode) && ::ftruncate(fd, 0) != 0) {
    const int error = errno;
    ::close(fd);
    return CannotWrite(path, error);
  }
  fd_ = fd;
  return {};
}

void TraceFile::Line(std::string_view text) {
  if (fd_ < 0 || error_ != 0) return;
  std::string line(text);
  line += '\n';
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd room{fd_, POLLOUT, 0};
      if (::poll(&room, 1, kTraceStallMs) > 0 && (room.revents & POLLOUT) != 0) continue;
      errno = EAGAIN;
    }
    error_ = n < 0 ? errno : EIO;
    return;
  }
}

}  // namespace tilmo::cli
