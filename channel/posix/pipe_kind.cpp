// SPDX-License-Identifier: GPL-2.0-or-later
#include "channel/posix/pipe_kind.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>

#include "channel/connection_name.h"
#include "channel/pipe_io.h"
#include "channel/posix/listening_sockets.h"
#include "channel/serial_io.h"

namespace tilmo {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// A socket that nothing listens on any more is refused whoever connects: its emulator ended
// without taking it away. Only where the system says which sockets listen.
void MarkLeftBehind(int dir_fd, std::vector<ConnectionEntry>& entries) {
  if (entries.empty()) return;
  const std::optional<std::set<FileIdentity>> listening = ListeningSocketFiles();
  if (!listening) return;
  for (ConnectionEntry& entry : entries) {
    struct stat st {};
    if (::fstatat(dir_fd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const FileIdentity file{static_cast<std::uint64_t>(st.st_dev),
                            static_cast<std::uint64_t>(st.st_ino)};
    if (!listening->contains(file))
      entry.access = std::make_error_code(std::errc::connection_refused);
  }
}

// Each socket of the trusted directory whose name passes the rule, with the user's right to
// connect (writing to the socket).
std::vector<ConnectionEntry> ListEntries(const std::string& dir) {
  std::vector<ConnectionEntry> entries;
  ScopedFd dir_fd = OpenEmulatorDir(dir);
  if (!dir_fd) return entries;
  const std::unique_ptr<DIR, DirCloser> listing(::fdopendir(dir_fd.Get()));
  if (!listing) return entries;
  dir_fd.Release();  // the listing owns it now
  const int fd = ::dirfd(listing.get());
  while (const dirent* entry = ::readdir(listing.get())) {
    // Only sockets: a lock or log file beside one must not show up as a connection, nor a
    // symbolic link that leads out of the directory.
    if (!IsEmulatorPipeName(entry->d_name) || !IsSocketEntry(fd, entry->d_name)) continue;
    std::error_code access;
    if (::faccessat(fd, entry->d_name, W_OK, 0) != 0) access = {errno, std::system_category()};
    entries.push_back({entry->d_name, ConnectionKind::Pipe, access});
  }
  MarkLeftBehind(fd, entries);
  // By the emulator's number (CV2 before CV10), whatever order the directory keeps.
  std::sort(entries.begin(), entries.end(), [](const ConnectionEntry& a, const ConnectionEntry& b) {
    const long number_a = std::strtol(a.name.substr(2, 2).c_str(), nullptr, 10);
    const long number_b = std::strtol(b.name.substr(2, 2).c_str(), nullptr, 10);
    if (number_a != number_b) return number_a < number_b;
    return a.name < b.name;
  });
  return entries;
}

// The serial device that a bare name such as ttyUSB0 would be, where there is one: without
// "com" in it such a name is taken as a pipe.
std::string DeviceMeant(const std::string& name) {
  const std::string path = SerialDevicePath(name);
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) ? path : std::string();
}

}  // namespace

PipeKind::PipeKind(std::string emulator_dir) : dir_(std::move(emulator_dir)) {}

std::vector<ConnectionEntry> PipeKind::List() const {
  return ListEntries(dir_);
}

ConnectionObstacle PipeKind::Obstacle(const std::string& name) const {
  using What = ConnectionObstacle::What;
  if (!IsPlainPipeName(name)) return {};
  ConnectionObstacle obstacle{What::PipeMissing, dir_};
  obstacle.suggestion = DeviceMeant(name);
  const EmulatorDirCheck check = CheckEmulatorDir(dir_);
  if (check.fault != DirFault::None && check.fault != DirFault::Missing) {
    obstacle.what = What::DirIgnored;
    obstacle.dir_fault = check.fault;
    obstacle.owner = check.owner;
    obstacle.mode = check.mode;
    return obstacle;
  }
  const std::string path = dir_ + "/" + name;
  struct stat st {};
  if (check.fault == DirFault::Missing || ::lstat(path.c_str(), &st) != 0) return obstacle;
  obstacle.what = S_ISSOCK(st.st_mode) ? What::NoAnswer : What::NotASocket;
  return obstacle;
}

OpenResult PipeKind::Open(const std::string& name) const {
  ConnectionObstacle obstacle;
  const int fd = ConnectEmulator(dir_, name, &obstacle);
  if (fd > 0) return {TPipeIO::Adopt(OsHandle(fd))};
  // The connect cannot know what a bare device name meant: a look in /dev can.
  if (obstacle.what != ConnectionObstacle::What::Unknown) obstacle.suggestion = DeviceMeant(name);
  return {nullptr, std::move(obstacle)};
}

}  // namespace tilmo
