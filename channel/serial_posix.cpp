#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "channel/poll_wait_posix.h"
#include "channel/serial_io.h"

namespace tilmo {

namespace {

// Raw 115200 8N1, no flow control either way, HUPCL off so closing leaves the lines alone.
void SetLine(int fd) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return;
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

// DTR and RTS off: on many boards they are wired to reset or boot-mode pins.
void DropModemLines(int fd) {
  int lines = TIOCM_DTR | TIOCM_RTS;
  ::ioctl(fd, TIOCMBIC, &lines);
}

// USB adapters hold received bytes for up to 16 ms by default; a stop-and-wait transfer pays
// that on every page. Drivers without the setting (a pseudo-terminal) simply refuse it.
void AskLowLatency(int fd) {
  serial_struct serial{};
  if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) return;
  serial.flags |= ASYNC_LOW_LATENCY;
  ::ioctl(fd, TIOCSSERIAL, &serial);
}

// A full device path stays as it is; a bare name such as ttyUSB0 or COM3 is looked for in /dev.
std::string DevicePath(const std::string& name) {
  return name.starts_with('/') ? name : "/dev/" + name;
}

int OpenExclusive(const std::string& path) {
  // Non-blocking: the open does not wait for a carrier, reads wait in poll, and a write to a
  // stalled line gives up after the write stall limit.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  fd = MoveAboveStdStreams(fd);
  if (fd < 0) return -1;
  // Only a character device can be a serial port; a stray file of that name is not one.
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  // Both locks: flock keeps out every program that asks for it, even one running as root,
  // which TIOCEXCL lets through; TIOCEXCL keeps out those that never ask. A port that is not a
  // terminal refuses TIOCEXCL, and then only the lock guards it.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  ::ioctl(fd, TIOCEXCL);
  return fd;
}

}  // namespace

bool TRS232IO::Open(const std::string& name) {
  if (name.empty() || IsOpen()) return IsOpen();
  const int fd = OpenExclusive(DevicePath(name));
  if (fd <= 0) return IsOpen();
  Handle = fd;
  // The channel counts as open once the device is: a setting the port refuses is not fatal.
  SetLine(fd);
  DropModemLines(fd);
  AskLowLatency(fd);
  return IsOpen();
}

std::int32_t TRS232IO::Read(std::span<std::uint8_t> buffer, std::int32_t timeout) {
  if (!IsOpen() || buffer.empty()) return 0;
  const TimedReadResult result = TimedRead(
      static_cast<int>(Handle), buffer, timeout,
      [](int fd, std::uint8_t* data, std::size_t count) { return ::read(fd, data, count); });
  if (result.lost) {
    // Unplugged, hung up or failed: release at once, without a drain. What came earlier in
    // this read is lost with the port.
    ReleaseHandle();
    Handle = 0;
    return 0;
  }
  return result.got;
}

}  // namespace tilmo
