// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/fd_wait.h"

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace tilmo::sim {
namespace {

using Clock = std::chrono::steady_clock;

int PollTimeout(Clock::time_point deadline, std::optional<std::chrono::milliseconds> cap) {
  if (deadline == Clock::time_point::max()) return cap ? static_cast<int>(cap->count()) : -1;
  // Rounded up, so that a wait never ends before its deadline only to find it not passed.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  left = std::max(left, std::chrono::milliseconds(0));
  if (cap) left = std::min(left, *cap);
  return static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 1 << 30));
}

}  // namespace

StopEvent::StopEvent() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe2 failed");
  read_.Reset(fds[0]);
  write_.Reset(fds[1]);
}

bool StopEvent::Raise() {
  if (raised_.exchange(true)) return false;
  const char byte = 1;
  (void)!write(write_.Get(), &byte, 1);
  return true;
}

WaitEnd WaitFor(const FdCondition& condition, const StopEvent& stop,
                std::optional<std::chrono::milliseconds> limit) {
  const auto deadline = limit ? Clock::now() + *limit : Clock::time_point::max();
  for (;;) {
    // A look without waiting first: a condition may hold with nothing to report.
    pollfd fds[2] = {{condition.fd, condition.events, 0}, {stop.Fd(), POLLIN, 0}};
    if (poll(fds, 2, 0) < 0) {
      if (errno == EINTR) continue;
      return WaitEnd::Failed;
    }
    if (fds[1].revents != 0) return WaitEnd::Stopped;
    if (condition.ready != nullptr && condition.ready(fds[0].revents)) return WaitEnd::Ready;
    if (Clock::now() >= deadline) return WaitEnd::TimedOut;
    if (fds[0].revents != 0) {
      // It would report the same at once again: only the stop may wake this pause.
      (void)poll(&fds[1], 1, PollTimeout(deadline, kRecheckInterval));
    } else if (poll(fds, 2, PollTimeout(deadline, std::nullopt)) < 0 && errno != EINTR) {
      return WaitEnd::Failed;
    }
  }
}

bool SleepUnlessStopped(const StopEvent& stop, std::chrono::milliseconds limit) {
  return WaitFor(FdCondition{}, stop, limit) != WaitEnd::Stopped;
}

}  // namespace tilmo::sim
