// SPDX-License-Identifier: GPL-2.0-or-later
#include "channel/posix/emulator_dir.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "channel/connection_name.h"
#include "channel/posix/poll_wait.h"
#include "channel/posix/socket_entry.h"

namespace tilmo {

namespace {

// The rules that a directory we may trust keeps, on its status as opened or looked at.
DirFault FaultOf(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return DirFault::SymbolicLink;
  if (!S_ISDIR(st.st_mode)) return DirFault::NotADirectory;
  if (st.st_uid != ::getuid()) return DirFault::OtherOwner;
  if ((st.st_mode & 077) != 0) return DirFault::SharedRights;
  return DirFault::None;
}

}  // namespace

std::string EmulatorDirPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/tilmo";
  return "/tmp/tilmo-" + std::to_string(::getuid());
}

ScopedFd OpenEmulatorDir(const std::string& dir, EmulatorDirCheck* check) {
  EmulatorDirCheck seen;
  ScopedFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!fd) {
    // The refusal does not say whose the entry is nor what rights it has: a look at it does.
    seen = errno == ENOENT ? EmulatorDirCheck{DirFault::Missing} : CheckEmulatorDir(dir);
  } else if (::fstat(fd.Get(), &st) != 0) {
    fd = {};
  } else {
    seen = {FaultOf(st), static_cast<unsigned>(st.st_uid),
            static_cast<unsigned>(st.st_mode & 07777)};
    if (seen.fault != DirFault::None) fd = {};
  }
  if (check != nullptr) *check = seen;
  return fd;
}

EmulatorDirCheck CheckEmulatorDir(const std::string& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return {DirFault::Missing};
  return {FaultOf(st), static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_mode & 07777)};
}

bool EmulatorDirTrusted(const std::string& dir) {
  return static_cast<bool>(OpenEmulatorDir(dir));
}

bool MakeEmulatorDir(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return EmulatorDirTrusted(dir);
}

bool IsSocketEntry(int dir_fd, const char* name) {
  struct stat st {};
  return ::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(st.st_mode);
}

int ConnectEmulator(const std::string& dir, const std::string& name, ConnectionObstacle* why) {
  using What = ConnectionObstacle::What;
  ConnectionObstacle unasked;
  ConnectionObstacle& obstacle = why != nullptr ? *why : unasked;
  obstacle = {};
  if (!IsPlainPipeName(name)) return -1;
  obstacle = {What::PipeMissing, dir};
  EmulatorDirCheck check;
  const ScopedFd dir_fd = OpenEmulatorDir(dir, &check);
  if (!dir_fd) {
    if (check.fault != DirFault::None && check.fault != DirFault::Missing) {
      obstacle.what = What::DirIgnored;
      obstacle.dir_fault = check.fault;
      obstacle.owner = check.owner;
      obstacle.mode = check.mode;
    }
    return -1;
  }
  // Non-blocking from the start: a connect to an emulator whose queue is full fails at once
  // instead of waiting for a free instance, reads wait in poll, and a write to an emulator that
  // stopped reading gives up after the write stall limit instead of hanging.
  ScopedFd fd(
      MoveAboveStdStreams(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)));
  if (!fd) {
    obstacle = {What::Unknown, dir, {errno, std::system_category()}};
    return -1;
  }
  switch (ConnectToSocketEntry(fd.Get(), dir_fd.Get(), dir, name)) {
    case EntryConnect::Connected:
      obstacle = {};
      return fd.Release();
    case EntryConnect::Missing:
      break;
    case EntryConnect::NotASocket:
      obstacle.what = What::NotASocket;
      break;
    case EntryConnect::Refused:
      obstacle.what = What::NoAnswer;
      obstacle.error = {errno, std::system_category()};
      break;
  }
  return -1;
}

}  // namespace tilmo
