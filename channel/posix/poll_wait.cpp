// SPDX-License-Identifier: GPL-2.0-or-later
#include "channel/posix/poll_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>

#include "channel/clock.h"
#include "channel/read_deadline.h"

namespace tilmo {

namespace {
// A peer that has not taken a single byte for this long is taken as gone.
constexpr int kWriteStallMs = 5000;
// A read that came in part: the rest arrives at the line's rate, a byte every 86.8 us at
// 115200 Bd (the calculator's only speed), and waking for each byte costs more than the byte.
// With at least a millisecond's worth of bytes still missing, the read sleeps for the time all
// but the last of them take at that rate (at most 10 ms) before it looks again: they cannot all
// be there sooner.
constexpr std::int32_t kGatherBytes = 12;
constexpr std::int64_t kByteNs = 86806;
constexpr std::int64_t kLongestNapNs = 10000000;
}  // namespace

PollResult WaitReadable(int fd, std::int64_t ticks) {
  if (ticks < 0) ticks = 0;
  constexpr std::int64_t kMsPerSecond = 1000;
  // Whole milliseconds, rounded up so that the wait never ends before the ticks have passed;
  // split so that the product cannot overflow for any timeout a read may be given.
  const std::int64_t ms =
      PerfFrequency > 0
          ? ticks / PerfFrequency * kMsPerSecond +
                (ticks % PerfFrequency * kMsPerSecond + PerfFrequency - 1) / PerfFrequency
          : 0;
  pollfd pfd{fd, POLLIN, 0};
  const int ready = ::poll(&pfd, 1, static_cast<int>(std::min<std::int64_t>(ms, INT_MAX)));
  if (ready < 0) return PollResult::TimedOut;  // EINTR: the caller's loop looks at the clock
  if (ready == 0) return PollResult::TimedOut;
  if ((pfd.revents & POLLIN) != 0) return PollResult::Readable;
  return PollResult::HungUp;  // POLLHUP, POLLERR or POLLNVAL without input
}

TimedReadResult TimedRead(int fd, std::span<std::uint8_t> buffer, Timeout timeout,
                          ReadOnce read_once) {
  const auto count = static_cast<std::int32_t>(buffer.size());
  TimedReadResult result;
  ReadDeadline deadline(timeout, PerfFrequency);
  bool hung_up = false;
  for (;;) {
    // Never more than is missing: the rest stays queued for the next read.
    const ssize_t n = read_once(fd, buffer.data() + result.got, buffer.size() - result.got);
    if (n > 0) {
      result.got += static_cast<std::int32_t>(n);
      if (result.got == count) return result;
    } else if (n == 0) {
      result.loss = ReadLoss::EndOfStream;
      return result;
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      result.loss = ReadLoss::Failed;
      result.error = errno;
      return result;
    } else if (hung_up) {
      // poll saw the far end go and there is nothing left to read.
      result.loss = ReadLoss::EndOfStream;
      return result;
    }
    const std::int64_t now = PerfCounter();
    if (!deadline.Started()) {
      deadline.Start(now);
    } else if (deadline.Passed(now)) {
      return result;
    }
    if (const std::int32_t missing = count - result.got; n > 0 && missing >= kGatherBytes) {
      const std::int64_t nap_ns = std::min((missing - 1) * kByteNs, kLongestNapNs);
      if (deadline.Remaining(now) > nap_ns * PerfFrequency / 1000000000) {
        const timespec nap{0, static_cast<long>(nap_ns)};
        ::nanosleep(&nap, nullptr);
        continue;
      }
    }
    // One tick past the deadline, so that the next reading is strictly later than it.
    hung_up = WaitReadable(fd, deadline.Remaining(now) + 1) == PollResult::HungUp;
  }
}

std::int64_t WriteUnlessStalled(int fd, std::span<const std::uint8_t> bytes, WriteOnce write_once) {
  for (;;) {
    const ssize_t n = write_once(fd, bytes.data(), bytes.size());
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

int MoveAboveStdStreams(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

}  // namespace tilmo
