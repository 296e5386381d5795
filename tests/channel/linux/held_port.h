// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace tilmo::test {

// The lock that the other program takes on the port: flock's, as a channel takes it, exclusive
// or shared; or a record lock over the whole device, a process's own (F_SETLK) or its open
// file's (F_OFD_SETLK).
// None: the port merely open, as a terminal program that takes no lock has it.
enum class PortLock { Flock, SharedFlock, Record, OpenFileRecord, None };

// A pseudo-terminal whose far end another program holds as a channel holds its port: a child
// process named `holder` opens it and takes the exclusive lock (or the lock given), and keeps
// it until this goes. The child ends by itself after a minute should the test die first.
class HeldPort {
 public:
  explicit HeldPort(const char* holder = "portholder", PortLock lock = PortLock::Flock) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    path_ = ::ptsname(master_);
    int ready[2], release[2];
    if (::pipe(ready) != 0) return;
    if (::pipe(release) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      ::prctl(PR_SET_NAME, holder);
      ::alarm(60);
      const int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
      const char held = fd >= 0 && Take(fd, lock) ? 'y' : 'n';
      if (::write(ready[1], &held, 1) != 1) ::_exit(1);
      char byte = 0;
      while (::read(release[0], &byte, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char held = 'n';
    held_ = pid_ > 0 && ::read(ready[0], &held, 1) == 1 && held == 'y';
    ::close(ready[0]);
  }
  ~HeldPort() {
    Release();
    if (master_ >= 0) ::close(master_);
  }
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;

  // Lets the port go: the child closes it and ends.
  void Release() {
    if (release_ >= 0) ::close(release_);
    release_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  bool Held() const { return held_; }
  const std::string& Path() const { return path_; }
  pid_t Pid() const { return pid_; }

 private:
  static bool Take(int fd, PortLock lock) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    switch (lock) {
      case PortLock::None:
        return true;
      case PortLock::Flock:
        return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
      case PortLock::SharedFlock:
        return ::flock(fd, LOCK_SH | LOCK_NB) == 0;
      case PortLock::Record:
        return ::fcntl(fd, F_SETLK, &whole) == 0;
      case PortLock::OpenFileRecord:
        return ::fcntl(fd, F_OFD_SETLK, &whole) == 0;
    }
    return false;
  }

  int master_ = -1;
  int release_ = -1;
  pid_t pid_ = -1;
  bool held_ = false;
  std::string path_;
};

}  // namespace tilmo::test
