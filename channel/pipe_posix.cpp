#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "channel/emulator_dir_posix.h"
#include "channel/pipe_io.h"
#include "channel/poll_wait_posix.h"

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
  const TimedReadResult result = TimedRead(static_cast<int>(Handle), buffer, timeout,
                                           [](int fd, std::uint8_t* data, std::size_t count) {
                                             return ::recv(fd, data, count, MSG_DONTWAIT);
                                           });
  if (result.lost) {
    // The emulator closed its end, or the socket failed: release at once, without a drain.
    ReleaseHandle();
    Handle = 0;
  }
  return result.got;
}

}  // namespace tilmo
