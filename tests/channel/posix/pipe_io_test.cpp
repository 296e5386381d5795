// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "channel/pipe_io.h"
#include "channel/posix/emulator_dir.h"
#include "tests/channel/temp_dir.h"

namespace tilmo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A listening socket at `path`; -1 when it cannot be made.
int Listen(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True when a client is waiting on the listening socket within the given time.
bool HasCaller(int listener, int ms) {
  pollfd pfd{listener, POLLIN, 0};
  return ::poll(&pfd, 1, ms) == 1;
}

// An emulator directory of our own with one listening socket named CV01: the far end.
class PipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    if (saved) saved_runtime_ = saved;
    ::setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
    ASSERT_TRUE(MakeEmulatorDir(EmulatorDirPath()));
    listener_ = Listen(EmulatorDirPath() + "/CV01");
    ASSERT_GE(listener_, 0);
  }
  void TearDown() override {
    if (peer_ >= 0) ::close(peer_);
    ::close(listener_);
    if (saved_runtime_.empty()) {
      ::unsetenv("XDG_RUNTIME_DIR");
    } else {
      ::setenv("XDG_RUNTIME_DIR", saved_runtime_.c_str(), 1);
    }
  }

  // Connects a channel and takes the emulator's end of it.
  void Connect(TPipeIO& io) {
    ASSERT_TRUE(io.Open("CV01"));
    ASSERT_TRUE(HasCaller(listener_, 2000));
    peer_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(peer_, 0);
  }
  void PeerSends(std::string_view bytes) {
    ASSERT_EQ(::send(peer_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }
  std::string PeerReceives() {
    char buffer[256];
    pollfd pfd{peer_, POLLIN, 0};
    if (::poll(&pfd, 1, 2000) != 1) return {};
    const ssize_t n = ::recv(peer_, buffer, sizeof buffer, MSG_DONTWAIT);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }
  void PeerCloses() {
    ::close(peer_);
    peer_ = -1;
  }

  test::TempDir dir_;
  std::string saved_runtime_;
  int listener_ = -1;
  int peer_ = -1;
};

TEST_F(PipeTest, CarriesBytesBothWaysAndLeavesTheRestWaiting) {
  TPipeIO io;
  Connect(io);
  SendString(io, std::string("\x80\x80#N#\0", 6));
  EXPECT_EQ(PeerReceives(), std::string("\x80\x80#N#\0", 6));

  PeerSends("\n\r\xffZ");
  std::uint8_t two[2] = {};
  EXPECT_EQ(io.Read(two, Timeout{1024}), 2);
  EXPECT_EQ(two[0], '\n');
  EXPECT_EQ(two[1], '\r');
  EXPECT_EQ(io.ReadByte(Timeout{1024}), 255);
  EXPECT_EQ(io.ReadByte(Timeout{1024}), 'Z');
}

TEST_F(PipeTest, TheEmulatorQuittingMidReadReturnsWhatCameAndReleases) {
  TPipeIO io;
  Connect(io);
  PeerSends("ab");
  PeerCloses();
  std::uint8_t four[4] = {};
  EXPECT_EQ(io.Read(four, Timeout{1024}), 2);
  EXPECT_EQ(std::string(four, four + 2), "ab");
  EXPECT_FALSE(io.IsOpen());
  // For an emulator that is how a session ends: its calculator reset.
  EXPECT_EQ(io.EndCause().end, ChannelEnd::HungUp);
  EXPECT_TRUE(io.HangUpEndsSession());
  const auto start = Clock::now();
  EXPECT_EQ(io.ReadByte(Timeout{1024}), -1);
  io.Close();
  EXPECT_LT(Clock::now() - start, 500ms);
}

TEST_F(PipeTest, AConnectionResetIsAFailedReadWithItsError) {
  TPipeIO io;
  Connect(io);
  SendString(io, "N#");  // the emulator quits without taking it
  PeerCloses();
  EXPECT_EQ(io.ReadByte(Timeout{1024}), -1);
  EXPECT_FALSE(io.IsOpen());
  EXPECT_EQ(io.EndCause().end, ChannelEnd::ReadFailed);
  EXPECT_EQ(io.EndCause().error, ECONNRESET);
}

TEST_F(PipeTest, WritingToAVanishedEmulatorClosesQuietly) {
  TPipeIO io;
  Connect(io);
  PeerCloses();
  // Without MSG_NOSIGNAL this would end the test program with SIGPIPE.
  const std::vector<std::uint8_t> page(256 * 64, 0x5a);
  for (int i = 0; i < 8 && io.IsOpen(); ++i) io.Write(page);
  EXPECT_FALSE(io.IsOpen());
  EXPECT_EQ(io.ReadByte(Timeout{1024}), -1);
}

TEST_F(PipeTest, OpenFirstEndsTheOldConnection) {
  TPipeIO io;
  Connect(io);
  EXPECT_FALSE(io.Open(""));
  EXPECT_FALSE(io.IsOpen());
  char byte = 0;
  EXPECT_EQ(::recv(peer_, &byte, 1, 0), 0);  // the emulator sees the end of the stream
  EXPECT_EQ(io.EndCause().end, ChannelEnd::ClosedByHost);
}

TEST_F(PipeTest, AListedNameHoldingComOpensAsAPipe) {
  const int compat = Listen(EmulatorDirPath() + "/CV01-compat");
  ASSERT_GE(compat, 0);
  EXPECT_NE(TIOObject::OpenIOObject("CV01-compat"), nullptr);
  EXPECT_TRUE(HasCaller(compat, 2000));
  ::close(compat);
}

TEST_F(PipeTest, OnlyASocketOfTheDirectoryItselfIsReached) {
  // A link in the directory to a real emulator elsewhere, and a socket whose name would read as
  // two lines of a listing.
  test::TempDir elsewhere;
  const std::string outside_path = elsewhere.path() + "/emulator";
  const int outside = Listen(outside_path);
  ASSERT_GE(outside, 0);
  ASSERT_EQ(::symlink(outside_path.c_str(), (EmulatorDirPath() + "/CV02").c_str()), 0);
  const int forged = Listen(EmulatorDirPath() + "/CV12\nfake-line");
  ASSERT_GE(forged, 0);

  EXPECT_EQ(TIOObject::OpenIOObject("CV02"), nullptr);
  EXPECT_EQ(TIOObject::OpenIOObject("CV12\nfake-line"), nullptr);
  EXPECT_FALSE(HasCaller(outside, 0));
  EXPECT_FALSE(HasCaller(forged, 0));

  // The link itself does lead to a listening emulator.
  const int direct = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string link = EmulatorDirPath() + "/CV02";
  std::strncpy(address.sun_path, link.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::connect(direct, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_TRUE(HasCaller(outside, 2000));
  ::close(direct);
  ::close(forged);
  ::close(outside);
}

TEST_F(PipeTest, RefusesNamesOutsideTheDirectoryAndMissingPipes) {
  for (const char* name : {"CV02", "", "../tilmo/CV01", "tilmo/CV01", ".."}) {
    TPipeIO io;
    EXPECT_FALSE(io.Open(name)) << name;
    EXPECT_EQ(io.Handle(), 0) << name;
  }
  EXPECT_EQ(TIOObject::OpenIOObject("CV02"), nullptr);
  EXPECT_NE(TIOObject::OpenIOObject("CV01"), nullptr);
}

}  // namespace
}  // namespace tilmo
