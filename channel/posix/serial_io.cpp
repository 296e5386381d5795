#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "channel/posix/poll_wait.h"
#include "channel/posix/scoped_fd.h"
#include "channel/serial_io.h"

namespace tilmo {

// What the open changes and a user would notice afterwards, as the port had it before.
struct TRS232IO::PortState {
  bool has_line = false;
  termios line{};
  bool was_exclusive = false;
  bool set_low_latency = false;  // the open switched the driver's low-latency mode on
};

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

// USB adapters hold received bytes for up to 16 ms by default; a stop-and-wait transfer pays
// that on every page. Drivers without the setting (a pseudo-terminal) simply refuse it. True
// when this switched it on.
bool AskLowLatency(int fd) {
  serial_struct serial{};
  if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) return false;
  if ((serial.flags & ASYNC_LOW_LATENCY) != 0) return false;
  serial.flags |= ASYNC_LOW_LATENCY;
  return ::ioctl(fd, TIOCSSERIAL, &serial) == 0;
}

void DropLowLatency(int fd) {
  serial_struct serial{};
  if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) return;
  serial.flags &= ~ASYNC_LOW_LATENCY;
  ::ioctl(fd, TIOCSSERIAL, &serial);
}

bool IsExclusive(int fd) {
  int exclusive = 0;
  return ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

ScopedFd OpenExclusive(const std::string& path) {
  // Non-blocking: the open does not wait for a carrier, reads wait in poll, and a write to a
  // stalled line gives up after the write stall limit.
  ScopedFd fd(
      MoveAboveStdStreams(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)));
  if (!fd) return {};
  // Only a character device can be a serial port; a stray file of that name is not one.
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISCHR(info.st_mode)) return {};
  // Both locks: flock keeps out every program that asks for it, even one running as root,
  // which TIOCEXCL lets through; TIOCEXCL keeps out those that never ask. A port that is not a
  // terminal refuses TIOCEXCL, and then only the lock guards it.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return {};
  return fd;
}

}  // namespace

std::string SerialDevicePath(const std::string& name) {
  return name.starts_with('/') ? name : "/dev/" + name;
}

TRS232IO::TRS232IO() = default;

TRS232IO::~TRS232IO() {
  Close();
}

bool TRS232IO::Open(const std::string& name) {
  if (name.empty() || IsOpen()) return IsOpen();
  ScopedFd fd = OpenExclusive(SerialDevicePath(name));
  if (!fd) return IsOpen();
  auto saved = std::make_unique<PortState>();
  saved->was_exclusive = IsExclusive(fd.get());
  ::ioctl(fd.get(), TIOCEXCL);
  // The channel counts as open once the device is: a setting the port refuses is not fatal.
  saved->has_line = ::tcgetattr(fd.get(), &saved->line) == 0;
  if (saved->has_line) SetLine(fd.get(), saved->line);
  DropModemLines(fd.get());
  saved->set_low_latency = AskLowLatency(fd.get());
  saved_ = std::move(saved);
  Handle = fd.release();
  return IsOpen();
}

void TRS232IO::ReleaseHandle() {
  const int fd = static_cast<int>(Handle);
  if (saved_) {
    // On a port that went away these fail, and there is nothing left to put back.
    if (saved_->set_low_latency) DropLowLatency(fd);
    if (saved_->has_line) ::tcsetattr(fd, TCSANOW, &saved_->line);
    if (!saved_->was_exclusive) ::ioctl(fd, TIOCNXCL);
    saved_.reset();
  }
  TIOObject::ReleaseHandle();
}

std::int32_t TRS232IO::Read(std::span<std::uint8_t> buffer, std::int32_t timeout) {
  if (!IsOpen() || buffer.empty()) return 0;
  const TimedReadResult result = TimedRead(
      static_cast<int>(Handle), buffer, timeout,
      [](int fd, std::uint8_t* data, std::size_t count) { return ::read(fd, data, count); });
  if (result.loss != ReadLoss::None) {
    // Unplugged, hung up or failed: the port went away (a terminal whose far side closed reads
    // as an end of stream or EIO). Release at once, without a drain. What came earlier in this
    // read is lost with the port.
    RecordEnd(ChannelEnd::ReadFailed, result.loss == ReadLoss::Failed ? result.error : EIO);
    ReleaseHandle();
    Handle = 0;
    return 0;
  }
  return result.got;
}

}  // namespace tilmo
