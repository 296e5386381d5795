// SPDX-License-Identifier: GPL-2.0-or-later
// The line's faults on the calculator's side of the page stream, met by the real page loader on
// the core and a hand-written host: a reply byte garbled on its way, a clean close after part of
// a page, a reply byte held back. What the host gets, and when, as bounds; what the flash holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <numeric>

#include "device/page_loader.h"
#include "sim/pipe_server.h"
#include "sim/pty_server.h"
#include "tests/sim/wire.h"

namespace tilmo::sim::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kDbguReceive = 0xFFFFF218;
constexpr int kPages = 4;

// Pages whose checksums all differ, so that a page written in another slot shows.
Bytes Page(int k) {
  Bytes bytes(256);
  for (int i = 0; i < 255; ++i) bytes[i] = static_cast<std::uint8_t>(k * 7 + i * 13);
  bytes[255] = static_cast<std::uint8_t>(0x21 + k * 0x35);
  return bytes;
}

std::uint8_t Xor(const Bytes& page) {
  return std::accumulate(page.begin(), page.end(), std::uint8_t{0},
                         [](std::uint8_t a, std::uint8_t b) { return std::uint8_t(a ^ b); });
}

Bytes Frame(int k) {
  Bytes frame = Page(k);
  frame.push_back(Xor(frame));
  return frame;
}

class ReplyFaults : public ::testing::Test {
 protected:
  void Start(const std::vector<const char*>& faults, int baud = 0) {
    wire_.reset();  // it still refers to the calculator it served
    Options options;
    options.baud = baud;
    for (const char* fault : faults) options.faults.push_back(ParseFault(fault).value());
    options.on_peripheral_access = [this](const BusAccess& access) {
      std::lock_guard lock(mutex_);
      taken_ += !access.write && access.address == kDbguReceive;
    };
    calculator_ = std::make_unique<VirtualCalculator>(std::move(options));
    calculator_->LoadFlash(Bytes(kDefaultFlashPages * 256, 0xA5));
    wire_ = std::make_unique<Wire>(*calculator_);
    ASSERT_EQ(wire_->UploadAndGo(PageLoaderImage), "");
    {
      std::lock_guard lock(mutex_);
      taken_ = 0;  // the page loader's own bytes from here on
    }
  }

  // The page stream as a host runs it that sends the next page after it hears a "Y" and the
  // same page again after anything else; everything it heard after the "C".
  Bytes RunPages(std::size_t replies) {
    if (wire_->Receive(1) != Bytes{'C'}) return {};
    int k = 0;
    wire_->Send(Frame(k));
    Bytes heard;
    while (heard.size() < replies) {
      const Bytes reply = wire_->Receive(1);
      if (reply.empty()) break;
      heard.push_back(reply[0]);
      if (reply[0] == 'Y') ++k;
      if (k < kPages) wire_->Send(Frame(k));
    }
    return heard;
  }

  Bytes FlashPage(int k) const {
    const auto flash = calculator_->Flash();
    return Bytes(flash.begin() + k * 256, flash.begin() + (k + 1) * 256);
  }
  int Taken() {
    std::lock_guard lock(mutex_);
    return taken_;
  }

  std::unique_ptr<VirtualCalculator> calculator_;
  std::unique_ptr<Wire> wire_;
  std::mutex mutex_;
  int taken_ = 0;  // bytes the running code took off the line
};

// Byte 0 is the loader's "C", byte k + 1 its reply to page k (no page refused before).
TEST_F(ReplyFaults, AGarbledReplyMisleadsTheHostWhileTheLoaderGoesOn) {
  const Bytes old(256, 0xA5);
  struct Case {
    std::vector<const char*> faults;
    Bytes heard;
    std::vector<Bytes> flash;  // pages 0 to 4
  };
  const Case cases[] = {
      // A "Y" read as "X": the host sends page 1 again, which the loader, a page ahead, writes
      // in slot 2; every later page lands one slot late.
      {{"garble-reply:2"},
       {'Y', 'X', 'Y', 'Y', 'Y'},
       {Page(0), Page(1), Page(1), Page(2), Page(3)}},
      // An "X" read as "Y" after a refusal: the host goes on, the loader writes page 2 in slot 1.
      {{"bad-checksum:1", "garble-reply:2"},
       {'Y', 'Y', 'Y', 'Y'},
       {Page(0), Page(2), Page(3), old, old}},
      // Any other byte: the host sends the page again, which the loader takes as the next one.
      {{"garble-reply:1:ff"},
       {0xA6, 'Y', 'Y', 'Y', 'Y'},
       {Page(0), Page(0), Page(1), Page(2), Page(3)}},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const char* fault : c.faults) name += std::string(fault) + " ";
    SCOPED_TRACE(name);
    Start(c.faults);
    EXPECT_EQ(RunPages(c.heard.size()), c.heard);
    EXPECT_EQ(wire_->ReceiveFor(200ms), Bytes{});
    calculator_->Stop();
    const Summary summary = wire_->Finish();
    EXPECT_EQ(summary.faults.size(), c.faults.size());
    for (int n = 0; n < 5; ++n) EXPECT_EQ(FlashPage(n), c.flash[n]) << "page " << n;
  }
}

// The host's end of a served line, by its descriptor: the pipe's socket or the terminal.
class HostEnd {
 public:
  explicit HostEnd(int fd) : fd_(fd) {}
  ~HostEnd() {
    if (fd_ >= 0) close(fd_);
  }
  HostEnd(const HostEnd&) = delete;
  HostEnd& operator=(const HostEnd&) = delete;

  bool Valid() const { return fd_ >= 0; }
  // False when a write failed; errno says why.
  bool Send(std::span<const std::uint8_t> bytes) const {
    while (!bytes.empty()) {
      ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == ENOTSOCK) n = write(fd_, bytes.data(), bytes.size());
      if (n <= 0) return false;
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
  }
  // Up to count bytes within the limit; `ended` tells whether the line ended (end of stream,
  // or a terminal hung up) before they all came.
  Bytes Receive(std::size_t count, bool* ended = nullptr,
                std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
    Bytes got;
    if (ended) *ended = false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (got.size() < count) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd wait = {fd_, POLLIN, 0};
      if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) break;
      std::uint8_t buffer[512];
      const ssize_t n = read(fd_, buffer, std::min(sizeof buffer, count - got.size()));
      if (n <= 0) {
        if (ended) *ended = true;
        break;
      }
      got.insert(got.end(), buffer, buffer + n);
    }
    return got;
  }
  std::string UploadAndGo() const {
    return UploadAndGoOver([this](std::span<const std::uint8_t> bytes) { Send(bytes); },
                           [this](std::size_t count) { return Receive(count); }, PageLoaderImage);
  }

 private:
  int fd_;
};

int ConnectTo(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int OpenRaw(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios raw{};
  if (fd >= 0 && tcgetattr(fd, &raw) == 0) {
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
  }
  return fd;
}

// The calculator served on an emulator pipe or a pseudo-terminal in a private directory, one
// session, with the host's end connected; counts the bytes the running code takes.
class ServedLine {
 public:
  ServedLine(bool pty, const std::vector<std::string>& faults)
      : root_(std::filesystem::temp_directory_path() /
              ("tilmo-reply-faults-" + std::to_string(getpid()))) {
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_runtime_ = old;
    setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
    Options options;
    for (const std::string& fault : faults) options.faults.push_back(ParseFault(fault).value());
    options.on_peripheral_access = [this](const BusAccess& access) {
      std::lock_guard lock(mutex_);
      taken_ += !access.write && access.address == kDbguReceive;
    };
    calculator_ = std::make_unique<VirtualCalculator>(std::move(options));
    calculator_->LoadFlash(Bytes(kDefaultFlashPages * 256, 0xA5));
    if (pty) {
      pty_server_ = std::make_unique<PtyServer>(*calculator_, (root_ / "port").string());
      host_ = std::make_unique<HostEnd>(OpenRaw(pty_server_->Path()));
    } else {
      pipe_server_ = std::make_unique<PipeServer>(*calculator_, "CV09");
      host_ = std::make_unique<HostEnd>(ConnectTo(pipe_server_->Path()));
    }
  }
  ~ServedLine() {
    host_.reset();
    pipe_server_.reset();
    pty_server_.reset();
    if (old_runtime_) {
      setenv("XDG_RUNTIME_DIR", old_runtime_->c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    std::filesystem::remove_all(root_);
  }

  // Uploads and starts the page loader; true once its "C" came. The count of bytes taken
  // starts from there.
  bool StartLoader() {
    if (!host_->Valid() || !host_->UploadAndGo().empty() || host_->Receive(1) != Bytes{'C'})
      return false;
    std::lock_guard lock(mutex_);
    taken_ = 0;
    return true;
  }
  const HostEnd& Host() const { return *host_; }
  // The host lets go; the session's summary.
  std::optional<Summary> End() {
    host_ = std::make_unique<HostEnd>(-1);
    return pty_server_ ? pty_server_->WaitForSession(std::chrono::seconds(5))
                       : pipe_server_->WaitForSession(std::chrono::seconds(5));
  }
  int Taken() {
    std::lock_guard lock(mutex_);
    return taken_;
  }
  Bytes FlashPage(int k) const {
    const auto flash = calculator_->Flash();
    return Bytes(flash.begin() + k * 256, flash.begin() + (k + 1) * 256);
  }

 private:
  std::filesystem::path root_;
  std::optional<std::string> old_runtime_;
  std::mutex mutex_;
  int taken_ = 0;
  std::unique_ptr<VirtualCalculator> calculator_;
  std::unique_ptr<PipeServer> pipe_server_;
  std::unique_ptr<PtyServer> pty_server_;
  std::unique_ptr<HostEnd> host_;
};

// A clean close after N bytes of page 1, on either line: the host gets the reply to page 0,
// then the line ends (the pipe's stream, the terminal hung up) and its writes fail, whatever it
// sent of page 1; the loader took exactly N bytes of it and wrote nothing more.
TEST(CleanClose, TheHostSeesTheLineEndAfterExactlyNBytesOfThePageWereTaken) {
  for (const bool pty : {false, true}) {
    for (const int n : {0, 1, 100, 256}) {
      SCOPED_TRACE(std::string(pty ? "pty" : "pipe") + ", N = " + std::to_string(n));
      ServedLine line(pty, {"close-in-page:1:" + std::to_string(n)});
      ASSERT_TRUE(line.StartLoader());
      const HostEnd& host = line.Host();
      ASSERT_TRUE(host.Send(Frame(0)));
      // A terminal's hang-up drops what the host had not read yet: with N = 0 it comes right
      // on the heels of the "Y".
      const Bytes reply = host.Receive(1);
      if (!pty || n > 0) {
        ASSERT_EQ(reply, Bytes{'Y'});
      }
      host.Send(Frame(1));  // may fail part-way: the line is going
      bool ended = false;
      EXPECT_EQ(host.Receive(1, &ended), Bytes{});
      EXPECT_TRUE(ended);
      errno = 0;
      EXPECT_FALSE(host.Send(Frame(2)));
      EXPECT_EQ(errno, pty ? EIO : EPIPE);
      const auto summary = line.End();
      ASSERT_TRUE(summary.has_value());
      EXPECT_EQ(summary->ended_by, SessionEnd::Dropped);
      EXPECT_EQ(summary->pages_programmed, 1);
      EXPECT_EQ(line.Taken(), 257 + n);
      EXPECT_EQ(line.FlashPage(1), Bytes(256, 0xA5));
    }
  }
}

// A reply held back, within the host's one second and past it, on either line: nothing comes
// before the hold is over; the loader goes on meanwhile, and its next reply (an "X" for a copy
// of page 1 with a wrong checksum, sent right behind page 0) comes behind the held one, never
// ahead of it.
TEST(HeldReply, ComesNoEarlierThanItsHoldAndTheRepliesBehindItKeepTheirOrder) {
  for (const bool pty : {false, true}) {
    for (const int ms : {300, 1200}) {
      SCOPED_TRACE(std::string(pty ? "pty" : "pipe") + ", " + std::to_string(ms) + " ms");
      ServedLine line(pty, {"hold-reply:1:" + std::to_string(ms)});
      ASSERT_TRUE(line.StartLoader());
      const HostEnd& host = line.Host();
      const auto sent = std::chrono::steady_clock::now();
      ASSERT_TRUE(host.Send(Frame(0)));
      Bytes wrong = Frame(1);
      wrong.back() ^= 0xFF;
      ASSERT_TRUE(host.Send(wrong));
      EXPECT_EQ(host.Receive(1, nullptr, std::chrono::milliseconds(ms / 2)), Bytes{});
      EXPECT_EQ(host.Receive(2), (Bytes{'Y', 'X'}));
      EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(ms));
      EXPECT_EQ(line.Taken(), 2 * 257);
      const auto summary = line.End();
      ASSERT_TRUE(summary.has_value());
      EXPECT_EQ(summary->pages_programmed, 1);
      EXPECT_EQ(summary->pages_refused, 1);
      EXPECT_EQ(summary->faults, std::vector<std::string>{"hold-reply:1:" + std::to_string(ms)});
    }
  }
}

}  // namespace
}  // namespace tilmo::sim::test
