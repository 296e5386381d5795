// SPDX-License-Identifier: GPL-2.0-or-later
// What this machine charges for the turn of a page, with no tool in it: two bare processes
// play one page (257 bytes) and its reply (1 byte) back and forth 512 times, over a stream
// socket as the emulator pipe is, and over a pseudo-terminal in raw mode as a serial port is.
// The far end answers each page when a 115200-baud line would (258 byte times after the page
// began to reach it; the last stretch of that wait awake, as the virtual calculator does), so both
// sides sleep between pages as they do in a download. Prints pipe_s=... pty_s=...: the time
// the 512 round trips took beyond the line's, the median of --runs.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kPages = 512;
constexpr std::size_t kPage = 257;
constexpr auto kLine = std::chrono::nanoseconds(258LL * 10 * 1000000000 / 115200);
constexpr auto kAwake = std::chrono::microseconds(100);

bool ReadFully(int fd, std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, 5000) <= 0) return false;
    const ssize_t got = read(fd, bytes, count);
    if (got <= 0) return false;
    bytes += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

bool WriteFully(int fd, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t put = write(fd, bytes, count);
    if (put <= 0) return false;
    bytes += put;
    count -= static_cast<std::size_t>(put);
  }
  return true;
}

void Raw(int fd) {
  termios mode{};
  tcgetattr(fd, &mode);
  cfmakeraw(&mode);
  tcsetattr(fd, TCSANOW, &mode);
}

// The far end: answers every page with one byte, as the loader does.
[[noreturn]] void Answer(int fd) {
  std::array<std::uint8_t, kPage> page{};
  const std::uint8_t reply = 'Y';
  for (int i = 0; i < kPages; ++i) {
    // The line starts to carry the page once its first bytes are here.
    if (!ReadFully(fd, page.data(), 1)) _exit(1);
    const auto due = std::chrono::steady_clock::now() + kLine;
    if (!ReadFully(fd, page.data() + 1, page.size() - 1)) _exit(1);
    std::this_thread::sleep_until(due - kAwake);
    while (std::chrono::steady_clock::now() < due) std::this_thread::yield();
    if (!WriteFully(fd, &reply, 1)) _exit(1);
  }
  // A terminal's master that closes drops what the slave has not read yet: the host lets go
  // first.
  ReadFully(fd, page.data(), 1);
  _exit(0);
}

// The host's side: seconds for the 512 round trips, or a negative number on failure.
double Play(int fd) {
  std::array<std::uint8_t, kPage> page{};
  std::uint8_t reply = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kPages; ++i) {
    page[0] = static_cast<std::uint8_t>(i);
    if (!WriteFully(fd, page.data(), page.size()) || !ReadFully(fd, &reply, 1)) return -1;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start - kLine * kPages)
      .count();
}

double Finish(pid_t child, double seconds) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double OverSocket() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    Answer(fds[1]);
  }
  close(fds[1]);
  const double seconds = Play(fds[0]);
  close(fds[0]);
  return Finish(child, seconds);
}

double OverTerminal() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (slave < 0) return -1;
  Raw(master);
  Raw(slave);
  const pid_t child = fork();
  if (child == 0) {
    close(slave);
    Answer(master);
  }
  close(master);
  const double seconds = Play(slave);
  close(slave);
  return Finish(child, seconds);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  if (argc == 3 && std::strcmp(argv[1], "--runs") == 0) runs = std::max(1, std::atoi(argv[2]));
  std::vector<double> pipe, pty;
  for (int i = 0; i < runs; ++i) {
    pipe.push_back(OverSocket());
    pty.push_back(OverTerminal());
  }
  const bool ok = *std::min_element(pipe.begin(), pipe.end()) >= 0 &&
                  *std::min_element(pty.begin(), pty.end()) >= 0;
  std::printf("ok=%d pipe_s=%.6f pty_s=%.6f\n", ok ? 1 : 0, Median(pipe), Median(pty));
  return ok ? 0 : 1;
}
