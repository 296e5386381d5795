// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "channel/serial_io.h"

namespace tilmo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A pseudo-terminal stands in for the serial adapter; the test holds the master side.
class SerialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int slave = -1;
    char name[128] = {};
    // openpty hands back both ends already open. Only the slave's path is kept, so that the
    // channel under test does its own open of it.
    ASSERT_EQ(::openpty(&master_, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    path_ = name;
    // The far end sends bytes as they are.
    termios tio{};
    ::tcgetattr(master_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(master_, TCSANOW, &tio);
  }
  void TearDown() override {
    // A test that closes the master itself sets master_ to -1. Closing the old number again could
    // hit an unrelated descriptor that has since reused it.
    if (master_ >= 0) ::close(master_);
  }
  void FarEndSends(std::string_view bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string FarEndReceives() {
    char buffer[256];
    pollfd pfd{master_, POLLIN, 0};
    // The wait is capped at two seconds, so bytes that never arrive give an empty string and a
    // failed comparison instead of a hung test.
    if (::poll(&pfd, 1, 2000) != 1) return {};
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }

  int master_ = -1;
  std::string path_;
};

TEST_F(SerialTest, OpensRaw115200WithoutFlowControlOrHangUpOnClose) {
  TRS232IO io;
  ASSERT_TRUE(io.Open(path_));
  termios tio{};
  ASSERT_EQ(::tcgetattr(static_cast<int>(io.Handle()), &tio), 0);
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B115200));
  EXPECT_EQ(::cfgetispeed(&tio), static_cast<speed_t>(B115200));
  // CSIZE is a field of several bits, so the whole field is compared with CS8; testing for a
  // single set bit would not tell the sizes apart.
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS | HUPCL), 0u);
  // Each of these would alter binary data: ICRNL turns \r into \n, ISTRIP cuts 0xff to 0x7f, and
  // IXON swallows 0x11 and 0x13 as flow control.
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  // Descriptors 0 to 2 are the standard streams, so a port must sit above them.
  EXPECT_GT(io.Handle(), 2);
}

TEST_F(SerialTest, CarriesBytesBothWaysUntouched) {
  TRS232IO io;
  ASSERT_TRUE(io.Open(path_));
  // The explicit length of 8 keeps the trailing NUL, which a plain literal would lose. The \n
  // would come out as \r\n if output processing with ONLCR were still on.
  SendString(io, std::string("\x80\x80#\n\r\x11\x13\0", 8));
  EXPECT_EQ(FarEndReceives(), std::string("\x80\x80#\n\r\x11\x13\0", 8));
  // 0x03 is the usual interrupt character; with ISIG on it would raise a signal instead of
  // arriving as data.
  FarEndSends(std::string("\n\r\x03\xff", 4));
  std::uint8_t four[4] = {};
  ASSERT_EQ(io.Read(four, Timeout{1024}), 4);
  EXPECT_EQ(std::string(four, four + 4), std::string("\n\r\x03\xff", 4));
}

TEST_F(SerialTest, APortInUseIsRefused) {
  TRS232IO first;
  ASSERT_TRUE(first.Open(path_));
  EXPECT_EQ(TIOObject::OpenIOObject(path_), nullptr);
  // Opening again keeps the connection; an empty name opens nothing.
  const THandle handle = first.Handle();
  EXPECT_TRUE(first.Open(path_));
  // An equal handle shows that the second Open kept the descriptor rather than closing and
  // reopening the port.
  EXPECT_EQ(first.Handle(), handle);
  TRS232IO unnamed;
  EXPECT_FALSE(unnamed.Open(""));
  first.Close();
  // The same path opens once `first` is closed, so the refusal above came from the port being
  // held, not from the path.
  EXPECT_NE(TIOObject::OpenIOObject(path_), nullptr);
}

TEST_F(SerialTest, AHangUpMidReadReleasesThePort) {
  TRS232IO io;
  ASSERT_TRUE(io.Open(path_));
  FarEndSends("ab");
  ::close(master_);
  // Tells TearDown that the master is already closed.
  master_ = -1;
  std::uint8_t four[4] = {};
  // Two bytes were sent and four asked for, yet the count is 0: closing the master discards what
  // the slave had not read, unlike a socket, which still delivers it.
  EXPECT_EQ(io.Read(four, Timeout{1024}), 0);
  EXPECT_FALSE(io.IsOpen());
  // A calculator's reset never closes its port: this one went away.
  EXPECT_EQ(io.EndCause().end, ChannelEnd::ReadFailed);
  EXPECT_EQ(io.EndCause().error, EIO);
  EXPECT_FALSE(io.HangUpEndsSession());
  // Neither the read nor the Close may wait on a port that is gone; together they must end well
  // before a full timeout would.
  const auto start = Clock::now();
  EXPECT_EQ(io.ReadByte(Timeout{1024}), -1);
  io.Close();
  EXPECT_LT(Clock::now() - start, 500ms);
}

struct LineSettings {
  termios tio{};
  // Exclusive mode is not part of termios and needs its own ioctl. It reports 0 or 1, so -1 marks
  // a value never filled in.
  int exclusive = -1;
};

LineSettings SettingsOf(int fd) {
  LineSettings settings;
  // EXPECT, because the ASSERT macros return without a value and so compile only in functions
  // returning void.
  EXPECT_EQ(::tcgetattr(fd, &settings.tio), 0);
  EXPECT_EQ(::ioctl(fd, TIOCGEXCL, &settings.exclusive), 0);
  return settings;
}

void ExpectSame(const LineSettings& a, const LineSettings& b) {
  EXPECT_EQ(a.tio.c_iflag, b.tio.c_iflag);
  EXPECT_EQ(a.tio.c_oflag, b.tio.c_oflag);
  EXPECT_EQ(a.tio.c_cflag, b.tio.c_cflag);
  EXPECT_EQ(a.tio.c_lflag, b.tio.c_lflag);
  // Built from iterator ranges, so control characters set to 0 are compared too instead of ending
  // the string.
  EXPECT_EQ(std::string(std::begin(a.tio.c_cc), std::end(a.tio.c_cc)),
            std::string(std::begin(b.tio.c_cc), std::end(b.tio.c_cc)));
  EXPECT_EQ(::cfgetispeed(&a.tio), ::cfgetispeed(&b.tio));
  EXPECT_EQ(::cfgetospeed(&a.tio), ::cfgetospeed(&b.tio));
  EXPECT_EQ(a.exclusive, b.exclusive);
}

// A user's terminal named as the port by mistake: echo, line editing, signals, 9600 baud,
// hang-up on close. Whichever way the channel ends, the terminal is left as it was.
TEST_F(SerialTest, TheTerminalIsLeftAsItWas) {
  // One pass ends the channel with Close, the other leaves that to the destructor; both must
  // restore the line.
  for (const bool destroy_only : {false, true}) {
    SCOPED_TRACE(destroy_only ? "destroyed" : "closed");
    // Opened before the channel, since exclusive mode turns later opens away, and held throughout
    // to observe the line from outside. O_NOCTTY keeps it from becoming the test's controlling
    // terminal.
    const int user = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(user, 0);
    termios tio{};
    ::tcgetattr(user, &tio);
    tio.c_lflag |= ICANON | ECHO | ECHOE | ISIG;
    tio.c_iflag |= ICRNL | IXON;
    tio.c_oflag |= OPOST | ONLCR;
    tio.c_cflag |= HUPCL;
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    ASSERT_EQ(::tcsetattr(user, TCSANOW, &tio), 0);
    // Read back rather than taken from `tio`, because tcsetattr reports success even if only some
    // of the changes were made.
    const LineSettings before = SettingsOf(user);
    {
      TRS232IO io;
      ASSERT_TRUE(io.Open(path_));
      const LineSettings during = SettingsOf(user);
      EXPECT_EQ(during.tio.c_lflag & ECHO, 0u) << "the open made the line raw";
      EXPECT_EQ(during.exclusive, 1);
      // When this is skipped, the channel is still open at the closing brace, and its destructor
      // runs before the comparison below.
      if (!destroy_only) io.Close();
    }
    ExpectSame(SettingsOf(user), before);
    ::close(user);
  }
}

TEST(Serial, AMissingDeviceOrAPlainFileGivesNoChannel) {
  EXPECT_EQ(TIOObject::OpenIOObject("/dev/tilmo-no-such-port"), nullptr);
  EXPECT_EQ(TIOObject::OpenIOObject("COM3"), nullptr);
  // A writable array, because mkstemp replaces the X characters in place with the name it chose.
  char file[] = "/tmp/tilmo-com-XXXXXX";
  const int fd = ::mkstemp(file);
  ASSERT_GE(fd, 0);
  // A regular file exists and can be opened, but it has no terminal settings to read or change.
  EXPECT_EQ(TIOObject::OpenIOObject(file), nullptr);
  ::close(fd);
  ::unlink(file);
}

}  // namespace
}  // namespace tilmo
