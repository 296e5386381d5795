// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

namespace tilmo::test {

// A far end that never stops talking: writes to `fd` without pause, from its own thread, until
// it is destroyed or the other side goes away.
class Flood {
 public:
  explicit Flood(int fd) : thread_([this, fd] { Run(fd); }) {}
  ~Flood() {
    stop_ = true;
    thread_.join();
  }
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;

 private:
  void Run(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const std::vector<char> chunk(512, 'x');
    while (!stop_) {
      pollfd pfd{fd, POLLOUT, 0};
      if (::poll(&pfd, 1, 10) != 1) continue;
      ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == ENOTSOCK) n = ::write(fd, chunk.data(), chunk.size());
      if (n < 0 && errno != EAGAIN && errno != EINTR) return;
    }
  }

  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tilmo::test
