// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tilmo::sim {
namespace {

// How long the line stays after a reset for a host that has not let go yet.
constexpr auto kResetHold = std::chrono::milliseconds(10000);

// The slave side is where the line discipline works, and the terminal resets it whenever the
// last user closes it: make it raw again for each session (no echo, no line editing, no CR to
// LF) in case the host does not set a mode of its own.
void MakeSlaveRaw(const std::string& path) {
  const UniqueFd slave(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  termios raw{};
  if (slave.Valid() && tcgetattr(slave.Get(), &raw) == 0) {
    cfmakeraw(&raw);
    cfsetspeed(&raw, B115200);
    tcsetattr(slave.Get(), TCSANOW, &raw);
  }
}

}  // namespace

PtyServer::PtyServer(VirtualCalculator& calculator, std::string link_path, bool once)
    : calculator_(calculator), link_path_(std::move(link_path)), once_(once) {
  struct stat info {};
  if (lstat(link_path_.c_str(), &info) == 0 && !S_ISLNK(info.st_mode)) {
    throw std::runtime_error(link_path_ + " exists and is not a symbolic link");
  }
  if (!OpenTerminal()) {
    throw std::runtime_error("cannot set up a pseudo-terminal at " + link_path_ + ": " +
                             std::strerror(errno));
  }
  thread_ = std::thread([this] { Run(); });
}

PtyServer::~PtyServer() {
  Stop();
  if (thread_.joinable()) thread_.join();
  char target[256] = {};
  // Only our own link goes: another server may have taken the path over.
  if (readlink(link_path_.c_str(), target, sizeof target - 1) > 0 && slave_path_ == target) {
    unlink(link_path_.c_str());
  }
}

bool PtyServer::OpenTerminal() {
  UniqueFd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master.Valid()) return false;
  char name[128] = {};
  termios raw{};
  if (grantpt(master.Get()) != 0 || unlockpt(master.Get()) != 0 ||
      ptsname_r(master.Get(), name, sizeof name) != 0 || tcgetattr(master.Get(), &raw) != 0) {
    return false;
  }
  cfmakeraw(&raw);
  cfsetspeed(&raw, B115200);
  tcsetattr(master.Get(), TCSANOW, &raw);
  // Opened and closed once, the slave reports a hang-up on the master until the host opens it;
  // a slave never opened may not.
  MakeSlaveRaw(name);

  // A new link replaces the old one in one step.
  const std::string temporary = link_path_ + ".new";
  unlink(temporary.c_str());
  if (symlink(name, temporary.c_str()) != 0 || rename(temporary.c_str(), link_path_.c_str()) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    master.Reset();
    errno = error;
    return false;
  }
  master_ = std::move(master);
  slave_path_ = name;
  return true;
}

void PtyServer::Stop() {
  results_.RequestStop();
  calculator_.Stop();
  stop_.Raise();
}

void PtyServer::Run() {
  while (AwaitHost()) {
    MakeSlaveRaw(slave_path_);
    Summary summary = calculator_.Serve(master_.Get());
    // A calculator that reset is silent, but its serial line stays: the host is to find out by
    // that silence, not by the terminal going away.
    if (summary.ended_by == SessionEnd::Reset) AwaitHostGone();
    bool again = !once_ && !results_.Stopping();
    if (summary.ended_by == SessionEnd::Hangup || summary.ended_by == SessionEnd::Dropped) {
      // A hang-up or a close from our side reaches the host only as the master closing (its
      // reads and writes fail with EIO); the next session needs a new terminal behind the link.
      // Both happen before the session is reported, so that whoever hears of its end finds the line
      // as the next session will have it.
      if (!again || !OpenTerminal()) {
        master_.Reset();
        again = false;
      }
    } else if (again) {
      // Same terminal, so that the link stays the path of the port other programs may hold;
      // nothing of the last session lingers in its buffers.
      tcflush(master_.Get(), TCIOFLUSH);
    }
    if (!results_.Record(std::move(summary), !again)) break;
  }
  results_.Finish();
}

bool PtyServer::AwaitHost() {
  // Until the host opens the slave, the master reports a hang-up.
  const FdCondition opened{master_.Get(), POLLIN,
                           [](short revents) { return (revents & POLLHUP) == 0; }};
  return !results_.Stopping() && WaitFor(opened, stop_, std::nullopt) == WaitEnd::Ready;
}

void PtyServer::AwaitHostGone() {
  const FdCondition closed{master_.Get(), 0,
                           [](short revents) { return (revents & POLLHUP) != 0; }};
  WaitFor(closed, stop_, kResetHold);
}

std::optional<Summary> PtyServer::WaitForSession(std::chrono::milliseconds limit) {
  return results_.Wait(limit);
}

bool PtyServer::Finished() const {
  return results_.Finished();
}

}  // namespace tilmo::sim
