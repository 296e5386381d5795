// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuzz/closed_host_line.h"

#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tilmo::sim::fuzz {

// Gives the link one end of a socket pair, with its input filled and closed up front, while a
// thread drains and counts at the other end until Finish shuts the line down.
ClosedHostLine::ClosedHostLine(std::span<const std::uint8_t> host_bytes) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    throw std::runtime_error("socketpair failed");
  }
  host_fd_ = fds[0];
  device_fd_ = fds[1];
  counter_ = std::thread([this] {
    std::uint8_t buffer[4096];
    for (;;) {
      const ssize_t got = read(host_fd_, buffer, sizeof buffer);
      if (got <= 0) return;
      sent_ += static_cast<std::size_t>(got);
    }
  });
  link_ = std::make_unique<Link>(device_fd_, SimClock::duration{}, SimClock::duration{}, nullptr);
  link_->Input().Push(host_bytes);
  link_->Input().Close();
}

ClosedHostLine::~ClosedHostLine() {
  Finish();
}

std::size_t ClosedHostLine::Finish() {
  link_.reset();
  if (device_fd_ >= 0) close(device_fd_);
  device_fd_ = -1;
  // The thread's read ends only once the device end is closed, so joining earlier would hang;
  // after the join, sent_ needs no lock.
  if (counter_.joinable()) counter_.join();
  if (host_fd_ >= 0) close(host_fd_);
  host_fd_ = -1;
  return sent_;
}

}  // namespace tilmo::sim::fuzz
