// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <sys/socket.h>

#include "channel/pipe_io.h"
#include "channel/posix/emulator_dir.h"
#include "channel/posix/poll_wait.h"

namespace tilmo {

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
  ConnectionObstacle obstacle;
  const int fd = ConnectEmulator(EmulatorDirPath(), name, &obstacle);
  RecordObstacle(std::move(obstacle));
  if (fd > 0) TakeHandle(OsHandle(fd));
  return IsOpen();
}

std::int64_t TPipeIO::WriteSome(std::span<const std::uint8_t> bytes) {
  // send() with MSG_NOSIGNAL: an emulator that went away fails the write instead of raising
  // SIGPIPE.
  return WriteUnlessStalled(static_cast<int>(Handle()), bytes,
                            [](int fd, const std::uint8_t* data, std::size_t count) {
                              return ::send(fd, data, count, MSG_NOSIGNAL);
                            });
}

std::int32_t TPipeIO::Read(std::span<std::uint8_t> buffer, Timeout timeout) {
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
