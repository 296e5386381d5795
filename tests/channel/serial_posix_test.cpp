/*
 * Runs TRS232IO against a pseudo-terminal pair, so no hardware is needed. The fixture creates the
 * pair and keeps the slave's path, which the tests open through the channel, while the master
 * descriptor plays the remote device by sending and receiving raw bytes. The tests cover line
 * settings, unaltered transfer, timeouts, exclusive use and hang-up. A test that closes master_
 * itself must set it to -1, because TearDown closes any other value. The last test works without
 * the fixture and checks that paths which are no serial device yield a null channel.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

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
    if (master_ >= 0) ::close(master_);
  }
  void FarEndSends(std::string_view bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string FarEndReceives() {
    char buffer[256];
    pollfd pfd{master_, POLLIN, 0};
    // Returns an empty string after two seconds of silence, so a lost byte fails the comparison
    // instead of blocking the run.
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
  ASSERT_EQ(::tcgetattr(static_cast<int>(io.Handle), &tio), 0);
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B115200));
  EXPECT_EQ(::cfgetispeed(&tio), static_cast<speed_t>(B115200));
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  // HUPCL must be clear as well, or the last close of the port would drop the modem control lines.
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS | HUPCL), 0u);
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_GT(io.Handle, 2);
}

TEST_F(SerialTest, CarriesBytesBothWaysUntouched) {
  TRS232IO io;
  ASSERT_TRUE(io.Open(path_));
  SendString(io, std::string("\x80\x80#\n\r\x11\x13\0", 8));
  EXPECT_EQ(FarEndReceives(), std::string("\x80\x80#\n\r\x11\x13\0", 8));
  FarEndSends(std::string("\n\r\x03\xff", 4));
  std::uint8_t four[4] = {};
  ASSERT_EQ(io.Read(four, 1024), 4);
  EXPECT_EQ(std::string(four, four + 4), std::string("\n\r\x03\xff", 4));
}

TEST_F(SerialTest, AReadWakesForALateByteAndGivesUpOnSilence) {
  TRS232IO io;
  ASSERT_TRUE(io.Open(path_));
  // The 50 ms delay gives the main thread time to be waiting inside ReadByte, so the byte has to
  // wake it.
  std::thread late([this] {
    std::this_thread::sleep_for(50ms);
    FarEndSends("Y");
  });
  EXPECT_EQ(io.ReadByte(1024), 'Y');
  // Must happen before `late` goes out of scope: destroying a thread that is still joinable
  // terminates the program.
  late.join();
  const auto start = Clock::now();
  // With a timeout of 0 and nothing queued, the read reports -1 straight away.
  EXPECT_EQ(io.ReadByte(0), -1);
  EXPECT_EQ(io.ReadByte(100), -1);
  EXPECT_LT(Clock::now() - start, 2s);
  // Silence is not a hang-up: running out of time leaves the channel open.
  EXPECT_TRUE(io.IsOpen());
}

TEST_F(SerialTest, APortInUseIsRefused) {
  TRS232IO first;
  ASSERT_TRUE(first.Open(path_));
  EXPECT_EQ(TIOObject::OpenIOObject(path_), nullptr);
  // Opening again keeps the connection; an empty name opens nothing.
  const THandle handle = first.Handle;
  EXPECT_TRUE(first.Open(path_));
  // The handle is unchanged, so the repeated Open did not replace the descriptor.
  EXPECT_EQ(first.Handle, handle);
  TRS232IO unnamed;
  EXPECT_FALSE(unnamed.Open(""));
  first.Close();
  EXPECT_NE(TIOObject::OpenIOObject(path_), nullptr);
}

TEST_F(SerialTest, AHangUpMidReadReleasesThePort) {
  TRS232IO io;
  ASSERT_TRUE(io.Open(path_));
  FarEndSends("ab");
  ::close(master_);
  master_ = -1;
  std::uint8_t four[4] = {};
  // The two bytes sent before the close are lost with the hang-up, so the read counts 0 of the 4
  // requested.
  EXPECT_EQ(io.Read(four, 1024), 0);
  EXPECT_FALSE(io.IsOpen());
  const auto start = Clock::now();
  EXPECT_EQ(io.ReadByte(1024), -1);
  io.Close();
  EXPECT_LT(Clock::now() - start, 500ms);
}

TEST(Serial, AMissingDeviceOrAPlainFileGivesNoChannel) {
  EXPECT_EQ(TIOObject::OpenIOObject("/dev/tilmo-no-such-port"), nullptr);
  EXPECT_EQ(TIOObject::OpenIOObject("COM3"), nullptr);
  // mkstemp writes the chosen name into this array, so it cannot be a string literal pointer.
  char file[] = "/tmp/tilmo-com-XXXXXX";
  const int fd = ::mkstemp(file);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(TIOObject::OpenIOObject(file), nullptr);
  ::close(fd);
  ::unlink(file);
}

}  // namespace
}  // namespace tilmo
