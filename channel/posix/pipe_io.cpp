#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "channel/connection_name.h"
#include "channel/pipe_io.h"
#include "channel/posix/emulator_dir.h"
#include "channel/posix/poll_wait.h"

namespace tilmo {

namespace {

bool ConnectTo(int fd, const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return false;  // sun_path also holds the zero
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int rc = 0;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

// Connects to the socket `name` of the emulator directory; -1 when the directory is not
// trusted, the entry is no socket of its own (a symbolic link to one elsewhere is refused), or
// the emulator refuses.
int ConnectEmulator(const std::string& dir, const std::string& name) {
  if (!IsPlainPipeName(name)) return -1;
  const ScopedFd dir_fd = OpenEmulatorDir(dir);
  if (!dir_fd) return -1;
  // O_PATH with O_NOFOLLOW holds the entry itself, a link included, without opening it.
  const ScopedFd entry(::openat(dir_fd.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!entry || ::fstat(entry.get(), &st) != 0 || !S_ISSOCK(st.st_mode)) return -1;
  // Non-blocking from the start: a connect to an emulator whose queue is full fails at once
  // instead of waiting for a free instance, reads wait in poll, and a write to an emulator that
  // stopped reading gives up after the write stall limit instead of hanging.
  ScopedFd fd(
      MoveAboveStdStreams(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)));
  if (!fd) return -1;
  // Through the held entry, so that the socket checked is the socket reached. Where /proc is
  // not mounted, by path: an entry swapped in the moment between the check and the connect
  // would then get through, but only in a directory that nobody else may write to.
  const std::string held = "/proc/self/fd/" + std::to_string(entry.get());
  if (ConnectTo(fd.get(), held)) return fd.release();
  if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0) return -1;
  return ConnectTo(fd.get(), dir + "/" + name) ? fd.release() : -1;
}

}  // namespace

std::unique_ptr<TPipeIO> TPipeIO::Adopt(OsHandle stream) {
  auto io = std::make_unique<TPipeIO>();
  if (stream.Valid()) {
    // Reads wait in poll and writes give up on a stalled peer: both need a non-blocking socket.
    const int fd = static_cast<int>(stream.Get());
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    io->TakeHandle(std::move(stream));
  }
  return io;
}

bool TPipeIO::Open(const std::string& name) {
  Close();
  if (name.empty()) return IsOpen();
  const int fd = ConnectEmulator(EmulatorDirPath(), name);
  if (fd > 0) TakeHandle(OsHandle(fd));
  return IsOpen();
}

std::int32_t TPipeIO::Read(std::span<std::uint8_t> buffer, std::int32_t timeout) {
  if (!IsOpen() || buffer.empty()) return 0;
  const TimedReadResult result = TimedRead(static_cast<int>(Handle()), buffer, timeout,
                                           [](int fd, std::uint8_t* data, std::size_t count) {
                                             return ::recv(fd, data, count, MSG_DONTWAIT);
                                           });
  if (result.loss != ReadLoss::None) {
    // The emulator closed its end, or the socket failed: release at once, without a drain.
    if (result.loss == ReadLoss::EndOfStream) {
      RecordEnd(ChannelEnd::HungUp);
    } else {
      RecordEnd(ChannelEnd::ReadFailed, result.error);
    }
    ReleaseHandle();
  }
  return result.got;
}

}  // namespace tilmo
