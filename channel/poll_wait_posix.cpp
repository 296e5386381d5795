#include "channel/poll_wait_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "channel/clock.h"

namespace tilmo {

PollResult WaitReadable(int fd, std::int64_t ticks) {
  if (ticks < 0) ticks = 0;
  constexpr std::int64_t kNsPerSecond = 1'000'000'000;
  // Split so that the product cannot overflow for any timeout a read may be given.
  const std::int64_t ns = PerfFrequency > 0
                              ? ticks / PerfFrequency * kNsPerSecond +
                                    ticks % PerfFrequency * kNsPerSecond / PerfFrequency
                              : 0;
  timespec wait{static_cast<time_t>(ns / kNsPerSecond), static_cast<long>(ns % kNsPerSecond)};
  pollfd pfd{fd, POLLIN, 0};
  const int ready = ::ppoll(&pfd, 1, &wait, nullptr);
  if (ready < 0) return PollResult::TimedOut;  // EINTR: the caller's loop looks at the clock
  if (ready == 0) return PollResult::TimedOut;
  if ((pfd.revents & POLLIN) != 0) return PollResult::Readable;
  return PollResult::HungUp;  // POLLHUP, POLLERR or POLLNVAL without input
}

int MoveAboveStdStreams(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

}  // namespace tilmo
