// SPDX-License-Identifier: GPL-2.0-or-later
// What every channel kind promises its callers, run against each kind over a line whose far end
// the test holds: the serial kind on a pseudo-terminal, the pipe kind on a connected socket.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <type_traits>

#include "channel/pipe_io.h"
#include "channel/serial_io.h"
#include "tests/channel/flood.h"

namespace tilmo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How the far end saw its line end.
enum class FarEnd { StillOpen, Ended, Reset };
std::ostream& operator<<(std::ostream& out, FarEnd end) {
  constexpr const char* kNames[] = {"still open", "ended", "reset"};
  return out << kNames[static_cast<int>(end)];
}

// The far end's side of a line, common to both kinds: one descriptor the test reads and writes.
class FarLine {
 public:
  FarLine() = default;
  FarLine(const FarLine&) = delete;
  FarLine& operator=(const FarLine&) = delete;
  ~FarLine() { HangUp(); }

  int Fd() const { return fd_; }
  void Send(const std::string& bytes) {
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Whatever arrives until `count` bytes came or `limit` passed.
  std::string Receive(std::size_t count, Clock::duration limit = 5s) {
    std::string got;
    const auto end = Clock::now() + limit;
    while (got.size() < count && Clock::now() < end) {
      pollfd pfd{fd_, POLLIN, 0};
      if (::poll(&pfd, 1, 50) != 1) continue;
      char buffer[4096];
      const ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, count - got.size()));
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  // Waits for the near end to let the line go: the end of the stream, or a reset where it went
  // with input unread. Bytes that still arrive are passed over.
  FarEnd WaitForEnd(Clock::duration limit = 5s) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      pollfd pfd{fd_, POLLIN, 0};
      if (::poll(&pfd, 1, 50) != 1) continue;
      char buffer[256];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n > 0) continue;
      if (n < 0 && errno == ECONNRESET) return FarEnd::Reset;
      return FarEnd::Ended;  // 0, or EIO on a terminal whose other side closed
    }
    return FarEnd::StillOpen;
  }
  void HangUp() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 protected:
  int fd_ = -1;
};

// A pseudo-terminal stands in for the serial adapter: the channel takes the terminal side.
class SerialOnPty : public FarLine {
 public:
  std::unique_ptr<TIOObject> Connect() {
    int terminal = -1;
    if (::openpty(&fd_, &terminal, nullptr, nullptr, nullptr) != 0) return nullptr;
    // The far end sends bytes as they are.
    termios tio{};
    ::tcgetattr(fd_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd_, TCSANOW, &tio);
    return TRS232IO::Adopt(OsHandle(terminal));
  }
};

// A connected pair of local stream sockets stands in for an emulator's pipe.
class PipeOnSocket : public FarLine {
 public:
  std::unique_ptr<TIOObject> Connect() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return nullptr;
    fd_ = fds[1];
    return TPipeIO::Adopt(OsHandle(fds[0]));
  }
};

template <class Line>
class ChannelContract : public ::testing::Test {
 protected:
  void SetUp() override {
    io_ = line_.Connect();
    ASSERT_NE(io_, nullptr);
    ASSERT_TRUE(io_->IsOpen());
  }

  Line line_;
  std::unique_ptr<TIOObject> io_;
};

using Kinds = ::testing::Types<SerialOnPty, PipeOnSocket>;
class KindNames {
 public:
  template <class Line>
  static std::string GetName(int) {
    return std::is_same_v<Line, SerialOnPty> ? "Serial" : "Pipe";
  }
};
TYPED_TEST_SUITE(ChannelContract, Kinds, KindNames);

std::string EveryByteValue(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i * 7 + i / 256);
  return bytes;
}

TYPED_TEST(ChannelContract, IsOpenWithAHandleOfItsOwn) {
  EXPECT_NE(this->io_->Handle(), 0);
  EXPECT_NE(this->io_->Handle(), kInvalidHandle);
  EXPECT_EQ(this->io_->EndCause().end, ChannelEnd::Open);
}

TYPED_TEST(ChannelContract, AWholeWriteArrivesAsItIs) {
  // More than a terminal or socket buffer holds, so the write must go on as the far end reads.
  const std::string sent = EveryByteValue(64 * 1024);
  std::string received;
  std::thread far([&] { received = this->line_.Receive(sent.size()); });
  SendString(*this->io_, sent);
  far.join();
  EXPECT_TRUE(this->io_->IsOpen());
  EXPECT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent) << "the bytes arrived changed";
}

TYPED_TEST(ChannelContract, AReadReturnsAtItsCountOrAtItsTimeLimit) {
  this->line_.Send("\n\r\xff");
  std::uint8_t three[3] = {};
  auto start = Clock::now();
  // Ten seconds allowed: a read that waited for its limit with its count filled would show.
  EXPECT_EQ(this->io_->Read(three, Timeout{10240}), 3);
  EXPECT_LT(Clock::now() - start, 5s);
  EXPECT_EQ(std::string(three, three + 3), "\n\r\xff");

  this->line_.Send("ab");
  std::uint8_t four[4] = {};
  start = Clock::now();
  EXPECT_EQ(this->io_->Read(four, Timeout{100}), 2);
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_EQ(std::string(four, four + 2), "ab");
  EXPECT_TRUE(this->io_->IsOpen());
}

TYPED_TEST(ChannelContract, ALateByteEndsTheWaitAndSilenceGivesMinusOne) {
  std::thread late([this] {
    std::this_thread::sleep_for(50ms);
    this->line_.Send("Y");
  });
  auto start = Clock::now();
  EXPECT_EQ(this->io_->ReadByte(Timeout{10240}), 'Y');
  EXPECT_LT(Clock::now() - start, 5s);
  late.join();

  start = Clock::now();
  EXPECT_EQ(this->io_->ReadByte(Timeout{0}), -1);
  EXPECT_EQ(this->io_->ReadByte(Timeout{100}), -1);
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_TRUE(this->io_->IsOpen());
}

TYPED_TEST(ChannelContract, AHangUpOfTheFarEndClosesItWithItsCause) {
  this->line_.HangUp();
  std::uint8_t four[4] = {};
  EXPECT_EQ(this->io_->Read(four, Timeout{1024}), 0);
  EXPECT_FALSE(this->io_->IsOpen());
  EXPECT_EQ(this->io_->Handle(), 0);
  // Where a hang-up is how a session ends (an emulator's calculator reset) it says so; where it
  // is not, the line went away.
  EXPECT_EQ(this->io_->EndCause().end,
            this->io_->HangUpEndsSession() ? ChannelEnd::HungUp : ChannelEnd::ReadFailed);
  const auto start = Clock::now();
  EXPECT_EQ(this->io_->ReadByte(Timeout{1024}), -1);
  this->io_->Close();
  EXPECT_LT(Clock::now() - start, 500ms);
}

TYPED_TEST(ChannelContract, CloseDrainsThenReleasesAndClosedStaysClosed) {
  this->line_.Send("late reply");
  this->io_->Close();
  EXPECT_FALSE(this->io_->IsOpen());
  EXPECT_EQ(this->io_->Handle(), 0);
  EXPECT_EQ(this->io_->EndCause().end, ChannelEnd::ClosedByHost);
  // Drained before the release: a socket let go with input unread would reset the far end.
  EXPECT_EQ(this->line_.WaitForEnd(), FarEnd::Ended);

  const auto start = Clock::now();
  this->io_->Close();
  EXPECT_EQ(this->io_->ReadByte(Timeout{1024}), -1);
  std::uint8_t four[4] = {};
  EXPECT_EQ(this->io_->Read(four, Timeout{1024}), 0);
  this->io_->WriteByte('x');
  SendString(*this->io_, "N#");
  EXPECT_LT(Clock::now() - start, 500ms);
  EXPECT_FALSE(this->io_->IsOpen());
  EXPECT_EQ(this->io_->EndCause().end, ChannelEnd::ClosedByHost);
}

TYPED_TEST(ChannelContract, DestroyingAnOpenChannelDrainsAndReleases) {
  this->line_.Send("late reply");
  this->io_.reset();
  EXPECT_EQ(this->line_.WaitForEnd(), FarEnd::Ended);
}

TYPED_TEST(ChannelContract, CloseEndsWhileTheFarEndKeepsSending) {
  {
    test::Flood flood(this->line_.Fd());
    this->io_->Close();
  }
  EXPECT_FALSE(this->io_->IsOpen());
  EXPECT_EQ(this->io_->EndCause().end, ChannelEnd::ClosedByHost);
}

}  // namespace
}  // namespace tilmo
