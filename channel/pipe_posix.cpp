#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "channel/clock.h"
#include "channel/emulator_dir_posix.h"
#include "channel/pipe_io.h"
#include "channel/poll_wait_posix.h"
#include "channel/read_deadline.h"

namespace tilmo {

namespace {

// Connects to the emulator's socket; -1 when there is none or it refuses.
int ConnectEmulator(const std::string& path) {
  // Non-blocking from the start: a connect to an emulator whose queue is full fails at once
  // instead of waiting for a free instance, reads wait in poll, and a write to an emulator that
  // stopped reading gives up after the write stall limit instead of hanging.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  fd = MoveAboveStdStreams(fd);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int rc = 0;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool TPipeIO::Open(const std::string& name) {
  Close();
  if (name.empty()) return IsOpen();
  const auto path = EmulatorSocketPath(EmulatorDirPath(), name);
  if (!path) return IsOpen();
  const int fd = ConnectEmulator(*path);
  if (fd > 0) Handle = fd;
  return IsOpen();
}

std::int32_t TPipeIO::Read(std::span<std::uint8_t> buffer, std::int32_t timeout) {
  if (!IsOpen() || buffer.empty()) return 0;
  const int fd = static_cast<int>(Handle);
  const auto count = static_cast<std::int32_t>(buffer.size());
  std::int32_t got = 0;
  ReadDeadline deadline(timeout, PerfFrequency);
  bool hung_up = false;
  for (;;) {
    // Never more than is missing: the rest stays in the socket for the next read.
    const ssize_t n = ::recv(fd, buffer.data() + got, buffer.size() - got, MSG_DONTWAIT);
    if (n > 0) {
      got += static_cast<std::int32_t>(n);
      if (got == count) return count;
    } else if (n == 0 || hung_up || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      // The emulator closed its end, or the socket failed: release at once, without a drain.
      ReleaseHandle();
      Handle = 0;
      return got;
    }
    const std::int64_t now = PerfCounter();
    if (!deadline.Started()) {
      deadline.Start(now);
    } else if (deadline.Passed(now)) {
      return got;
    }
    // One tick past the deadline, so that the next reading is strictly later than it.
    hung_up = WaitReadable(fd, deadline.Remaining(now) + 1) == PollResult::HungUp;
  }
}

}  // namespace tilmo
