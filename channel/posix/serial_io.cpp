// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "channel/posix/poll_wait.h"
#include "channel/posix/serial_driver.h"
#include "channel/serial_io.h"
#include "platform/posix/scoped_fd.h"

namespace tilmo {

using platform::ScopedFd;

namespace {

// Raw 115200 8N1, no flow control either way, HUPCL off so closing leaves the lines alone.
void SetLine(int fd, const termios& before) {
  termios tio = before;
  ::cfmakeraw(&tio);
  ::cfsetispeed(&tio, B115200);
  ::cfsetospeed(&tio, B115200);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
  tio.c_cflag |= CS8 | CREAD | CLOCAL;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // With the descriptor non-blocking, VMIN 1 makes an empty read report EAGAIN, so that a read
  // of 0 bytes only ever means a hang-up.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  ::tcsetattr(fd, TCSANOW, &tio);
}

// DTR and RTS off: on many boards they are wired to reset or boot-mode pins. They are not
// raised again at close, for the same reason.
void DropModemLines(int fd) {
  int lines = TIOCM_DTR | TIOCM_RTS;
  ::ioctl(fd, TIOCMBIC, &lines);
}

using What = ConnectionObstacle::What;

// What an open refused with `error` says about the device at `path`. Only what kind of file
// stands there is looked up afterwards, for the refusals that do not say.
ConnectionObstacle RefusedOpen(const std::string& path, int error) {
  const std::error_code code{error, std::system_category()};
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return {What::DeviceMissing, path};
    case EACCES:
    case EPERM:
      return {What::NoRights, path, code};
    case EBUSY:  // a terminal in another program's exclusive use
      return {What::Held, path};
    default:
      break;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISCHR(st.st_mode)) return {What::NotADevice, path};
  return {What::Unknown, path, code};
}

ScopedFd OpenExclusive(const std::string& path, ConnectionObstacle& obstacle) {
  // Non-blocking: the open does not wait for a carrier, reads wait in poll, and a write to a
  // stalled line gives up after the write stall limit.
  ScopedFd fd(
      MoveAboveStdStreams(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)));
  if (!fd) {
    obstacle = RefusedOpen(path, errno);
    return {};
  }
  // Only a character device can be a serial port; a stray file of that name is not one.
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0 || !S_ISCHR(info.st_mode)) {
    obstacle = {What::NotADevice, path};
    return {};
  }
  // Both locks: flock keeps out every program that asks for it, even one running as root,
  // which TIOCEXCL lets through; TIOCEXCL keeps out those that never ask. A port that is not a
  // terminal refuses TIOCEXCL, and then only the lock guards it.
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    obstacle = errno == EWOULDBLOCK
                   ? ConnectionObstacle{What::Held, path}
                   : ConnectionObstacle{What::Unknown, path, {errno, std::system_category()}};
    return {};
  }
  return fd;
}

}  // namespace

// What the open changes and a user would notice afterwards, as the port had it before. Put
// back when this goes (the port's handle is still open then: the channel gives it back after),
// so that no way out of a channel leaves the port changed; on a port that went away the calls
// fail, and there is nothing left to put back.
class TRS232IO::SavedPort {
 public:
  explicit SavedPort(int fd) : fd_(fd) {
    was_exclusive_ = IsExclusive(fd);
    has_line_ = ::tcgetattr(fd, &line_) == 0;
  }
  ~SavedPort() {
    if (set_low_latency_) DropLowLatency(fd_);
    if (has_line_) ::tcsetattr(fd_, TCSANOW, &line_);
    if (!was_exclusive_) ::ioctl(fd_, TIOCNXCL);
  }
  SavedPort(const SavedPort&) = delete;
  SavedPort& operator=(const SavedPort&) = delete;

  const termios* Line() const { return has_line_ ? &line_ : nullptr; }
  void LowLatencySet() { set_low_latency_ = true; }

 private:
  int fd_;
  bool has_line_ = false;
  termios line_{};
  bool was_exclusive_ = false;
  bool set_low_latency_ = false;  // the open switched the driver's low-latency mode on
};

std::string SerialDevicePath(const std::string& name) {
  return name.starts_with('/') ? name : "/dev/" + name;
}

TRS232IO::TRS232IO() = default;

TRS232IO::~TRS232IO() {
  Close();
}

std::unique_ptr<TRS232IO> TRS232IO::Adopt(OsHandle port) {
  auto io = std::make_unique<TRS232IO>();
  if (port.Valid()) {
    const int fd = static_cast<int>(port.Get());
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    io->SetUp(std::move(port));
  }
  return io;
}

bool TRS232IO::Open(const std::string& name) {
  if (name.empty() || IsOpen()) return IsOpen();
  ConnectionObstacle obstacle;
  ScopedFd fd = OpenExclusive(SerialDevicePath(name), obstacle);
  RecordObstacle(std::move(obstacle));
  if (fd) SetUp(OsHandle(fd.Release()));
  return IsOpen();
}

void TRS232IO::SetUp(OsHandle port) {
  const int fd = static_cast<int>(port.Get());
  auto saved = std::make_unique<SavedPort>(fd);
  ::ioctl(fd, TIOCEXCL);
  // The channel counts as open once the device is: a setting the port refuses is not fatal.
  if (saved->Line() != nullptr) SetLine(fd, *saved->Line());
  DropModemLines(fd);
  if (AskLowLatency(fd)) saved->LowLatencySet();
  TakeHandle(std::move(port));
  saved_ = std::move(saved);
}

void TRS232IO::OnRelease() {
  saved_.reset();
}

std::int32_t TRS232IO::Read(std::span<std::uint8_t> buffer, Timeout timeout) {
  if (!IsOpen() || buffer.empty()) return 0;
  const TimedReadResult result = TimedRead(
      static_cast<int>(Handle()), buffer, timeout,
      [](int fd, std::uint8_t* data, std::size_t count) { return ::read(fd, data, count); });
  if (result.loss != ReadLoss::None) {
    // Unplugged, hung up or failed: the port went away (a terminal whose far side closed reads
    // as an end of stream or EIO). Release at once, without a drain. What came earlier in this
    // read is lost with the port.
    RecordEnd(ChannelEnd::ReadFailed, result.loss == ReadLoss::Failed ? result.error : EIO);
    ReleaseHandle();
    return 0;
  }
  return result.got;
}

}  // namespace tilmo
