// SPDX-License-Identifier: GPL-2.0-or-later
// The front ends: the emulator pipe in the per-user directory and the pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "channel/pipe_io.h"
#include "sim/pipe_server.h"
#include "sim/pty_server.h"

namespace tilmo::sim::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// A private runtime directory for the emulator sockets, restored afterwards.
class RuntimeDir : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old != nullptr) old_ = old;
    root_ = fs::temp_directory_path() /
            ("tilmo-sim-run-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
  }
  void TearDown() override {
    if (old_) {
      setenv("XDG_RUNTIME_DIR", old_->c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    fs::remove_all(root_);
  }
  fs::path root_;
  std::optional<std::string> old_;
};

TEST_F(RuntimeDir, PipeServesASessionThroughTheHostsPipeChannel) {
  VirtualCalculator calculator;
  std::string path;
  {
    PipeServer server(calculator, "CV07");
    path = server.Path();
    EXPECT_EQ(path, (root_ / "tilmo" / "CV07").string());
    struct stat info {};
    ASSERT_EQ(stat((root_ / "tilmo").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    TPipeIO io;
    ASSERT_TRUE(io.Open("CV07"));
    SendString(io, "\x80\x80#N#");
    EXPECT_EQ(io.ReadByte(Timeout{1024}), '\n');
    EXPECT_EQ(io.ReadByte(Timeout{1024}), '\r');
    io.Close();
    const auto summary = server.WaitForSession(5s);
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->ended_by, SessionEnd::Closed);
    EXPECT_TRUE(server.Finished());
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}

TEST_F(RuntimeDir, PipeRefusesANameInUseAndReplacesAStaleSocket) {
  VirtualCalculator first;
  VirtualCalculator second;
  {
    PipeServer server(first, "CV01");
    EXPECT_THROW(PipeServer(second, "CV01"), std::runtime_error);
    EXPECT_THROW(PipeServer(second, "../CV01"), std::runtime_error);
  }
  // A socket file whose server died without removing it is taken over.
  const fs::path stale = root_ / "tilmo" / "CV02";
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, stale.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  close(fd);
  ASSERT_TRUE(fs::is_socket(stale));
  EXPECT_NO_THROW(PipeServer(second, "CV02"));
}

TEST_F(RuntimeDir, PipeRefusesADirectoryOfAnotherUser) {
  const fs::path dir = root_ / "tilmo";
  fs::create_directory(dir);
  if (chown(dir.c_str(), 4242, 4242) != 0) GTEST_SKIP() << "needs the right to give files away";
  VirtualCalculator calculator;
  EXPECT_THROW(PipeServer(calculator, "CV01"), std::runtime_error);
}

TEST_F(RuntimeDir, PseudoTerminalServesWhoeverOpensTheLink) {
  VirtualCalculator calculator;
  const std::string link = (root_ / "port").string();
  {
    PtyServer server(calculator, link);
    ASSERT_EQ(fs::read_symlink(link).string(), server.SlavePath());
    const int fd = open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "\x80\x80#N#", 5), 5);
    Bytes got;
    while (got.size() < 2) {
      pollfd wait = {fd, POLLIN, 0};
      if (poll(&wait, 1, 5000) <= 0) break;
      std::uint8_t byte = 0;
      if (read(fd, &byte, 1) != 1) break;
      got.push_back(byte);
    }
    EXPECT_EQ(got, Bytes({'\n', '\r'}));
    close(fd);
    const auto summary = server.WaitForSession(5s);
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->ended_by, SessionEnd::Closed);
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

// A socket connected to the emulator pipe at path, or -1.
int ConnectTo(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A hang-up over the pipe: the host's writes fail at once, but the stream does not end while
// the host holds its end, so that it cannot pass for the close at a reset. Each session runs
// with the faults afresh, and their summaries come in order.
TEST_F(RuntimeDir, PipeHangUpFailsTheHostsWritesWithoutEndingTheStream) {
  Options options;
  options.faults.push_back(*ParseFault("hangup-at:monitor"));
  VirtualCalculator calculator(options);
  PipeServer server(calculator, "CV03", false);
  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE(session);
    const int fd = ConnectTo(server.Path());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(send(fd, "\x80\x80#N#", 5, MSG_NOSIGNAL), 5);
    bool failed = false;
    for (int i = 0; i < 1000 && !failed; ++i) {
      failed = send(fd, "\x80", 1, MSG_NOSIGNAL) < 0 && errno == EPIPE;
      if (!failed) usleep(2000);
    }
    EXPECT_TRUE(failed) << "the host's writes still go through";
    pollfd wait = {fd, POLLIN, 0};
    EXPECT_EQ(poll(&wait, 1, 200), 0) << "the stream ended, or bytes came";
    close(fd);
  }
  for (int session = 0; session < 2; ++session) {
    const auto summary = server.WaitForSession(5s);
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->ended_by, SessionEnd::Hangup);
    EXPECT_EQ(summary->faults, std::vector<std::string>{"hangup-at:monitor"});
  }
  EXPECT_FALSE(server.Finished());
}

// Over the pseudo-terminal a hang-up closes the master: the terminal is hung up, its reads
// end and its writes fail (EIO). A
// server that goes on puts a new terminal behind the link before it reports the session.
TEST_F(RuntimeDir, PseudoTerminalHangUpFailsTheHostsReadsAndANewTerminalFollows) {
  Options options;
  options.faults.push_back(*ParseFault("hangup-at:monitor"));
  VirtualCalculator calculator(options);
  const std::string link = (root_ / "port").string();
  PtyServer server(calculator, link, false);
  std::string slave = server.SlavePath();
  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE(session);
    const int fd = open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "\x80\x80#N#", 5), 5);
    pollfd wait = {fd, POLLIN, 0};
    ASSERT_EQ(poll(&wait, 1, 5000), 1);
    std::uint8_t byte = 0;
    EXPECT_LE(read(fd, &byte, 1), 0);  // end of file on a hung-up terminal
    EXPECT_EQ(write(fd, "N#", 2), -1);
    EXPECT_EQ(errno, EIO);
    close(fd);
    const auto summary = server.WaitForSession(5s);
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->ended_by, SessionEnd::Hangup);
    EXPECT_NE(fs::read_symlink(link).string(), slave);
    slave = fs::read_symlink(link).string();
  }
}

// A calculator that resets goes silent, but its serial line stays until the host lets go: the
// host is to tell the reset by the silence, not by the port going away.
TEST_F(RuntimeDir, PseudoTerminalStaysAfterAResetUntilTheHostCloses) {
  VirtualCalculator calculator;
  const std::string link = (root_ / "port").string();
  PtyServer server(calculator, link);
  const int fd = open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string reset = "\x80\x80#N#WFFFFFF64,5A00010B#WFFFFFD00,A500000D#";
  ASSERT_EQ(write(fd, reset.data(), reset.size()), static_cast<ssize_t>(reset.size()));
  Bytes got;
  for (pollfd wait = {fd, POLLIN, 0}; poll(&wait, 1, 300) == 1;) {
    std::uint8_t byte = 0;
    if (read(fd, &byte, 1) != 1) break;
    got.push_back(byte);
  }
  EXPECT_EQ(got, Bytes({'\n', '\r'}));  // and then silence, neither an end nor an error
  EXPECT_EQ(write(fd, "\xEE", 1), 1);
  EXPECT_FALSE(server.Finished());
  close(fd);
  const auto summary = server.WaitForSession(5s);
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->ended_by, SessionEnd::Reset);
  EXPECT_TRUE(server.Finished());
}

}  // namespace
}  // namespace tilmo::sim::test
