#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "channel/os_handle.h"

namespace tilmo {

namespace {
// A peer that has not taken a single byte for this long is taken as gone.
constexpr int kWriteStallMs = 5000;
}  // namespace

std::int64_t OsWrite(THandle handle, std::span<const std::uint8_t> bytes) {
  const int fd = static_cast<int>(handle);
  for (;;) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) n = ::write(fd, bytes.data(), bytes.size());
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    pollfd pfd{fd, POLLOUT, 0};
    int ready = 0;
    do {
      ready = ::poll(&pfd, 1, kWriteStallMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0 || (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return -1;
  }
}

void OsCloseHandle(THandle handle) {
  ::close(static_cast<int>(handle));
}

}  // namespace tilmo
