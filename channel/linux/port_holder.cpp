// SPDX-License-Identifier: GPL-2.0-or-later
#include "channel/linux/port_holder.h"
#include "channel/port_sharers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "channel/connection_name.h"
#include "channel/serial_io.h"
#include "platform/posix/scoped_fd.h"

namespace tilmo {

using platform::ScopedFd;

namespace {

// "minicom (pid 1234)": the command name the kernel keeps, which needs no rights on the process.
std::string ProgramOf(long pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  const std::string id = "pid " + std::to_string(pid);
  return name.empty() ? id : name + " (" + id + ")";
}

// A lock table line reads "1: FLOCK  ADVISORY  WRITE 1234 00:05:87 0 EOF"; a process waiting
// for a lock has a line of its own with "->" after the number. The file is given as
// major:minor:inode, the device numbers in hex. Only a held flock lock counts, shared or
// exclusive: it is the one that refuses a channel's own flock. Record locks (POSIX, OFDLCK)
// live apart from flock locks and stop no channel from opening the port.
std::optional<long> LockerOf(const std::string& lock_table, const struct stat& device) {
  std::ifstream table(lock_table);
  char wanted[64];
  std::snprintf(wanted, sizeof wanted, "%02x:%02x:%lu", major(device.st_dev), minor(device.st_dev),
                static_cast<unsigned long>(device.st_ino));
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string number, type, advisory, access, file;
    long pid = 0;
    fields >> number >> type;
    if (type != "FLOCK") continue;
    if (fields >> advisory >> access >> pid >> file && file == wanted) return pid;
  }
  return std::nullopt;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// A process other than this one with the device open, where its descriptors may be looked at
// (this user's processes, or all of them for root).
std::optional<long> OpenerOf(const struct stat& device) {
  const std::unique_ptr<DIR, DirCloser> processes(::opendir("/proc"));
  if (!processes) return std::nullopt;
  const long self = static_cast<long>(::getpid());
  while (const dirent* process = ::readdir(processes.get())) {
    char* end = nullptr;
    const long pid = std::strtol(process->d_name, &end, 10);
    if (*end != '\0' || pid <= 0 || pid == self) continue;
    const std::string fds = "/proc/" + std::string(process->d_name) + "/fd";
    const std::unique_ptr<DIR, DirCloser> listing(::opendir(fds.c_str()));
    if (!listing) continue;
    while (const dirent* fd = ::readdir(listing.get())) {
      struct stat st {};
      if (fd->d_name[0] == '.' || ::stat((fds + "/" + fd->d_name).c_str(), &st) != 0) continue;
      if (S_ISCHR(st.st_mode) && st.st_rdev == device.st_rdev) return pid;
    }
  }
  return std::nullopt;
}

// Tries the open and the lock as a channel takes them: true when another program's hold
// refuses them.
bool RefusedAsHeld(const std::string& path) {
  const ScopedFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return errno == EBUSY;  // a terminal in exclusive use
  return ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

}  // namespace

std::optional<PortHold> LockedPortHold(const std::string& path, const std::string& lock_table) {
  struct stat device {};
  if (::stat(path.c_str(), &device) != 0) return std::nullopt;
  const std::optional<long> pid = LockerOf(lock_table, device);
  if (!pid) return std::nullopt;
  return PortHold{ProgramOf(*pid)};
}

std::optional<PortHold> FindPortHold(const std::string& path) {
  if (std::optional<PortHold> locked = LockedPortHold(path)) return locked;
  struct stat device {};
  if (::stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return std::nullopt;
  if (!RefusedAsHeld(path)) return std::nullopt;
  const std::optional<long> pid = OpenerOf(device);
  return PortHold{pid ? ProgramOf(*pid) : std::string()};
}

std::string PortHolderName(const std::string& path) {
  if (std::optional<PortHold> locked = LockedPortHold(path)) return locked->holder;
  struct stat device {};
  if (::stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return {};
  const std::optional<long> pid = OpenerOf(device);
  return pid ? ProgramOf(*pid) : std::string();
}

std::string OtherOpenerOf(const std::string& name) {
  if (ConnectionKindOf(name) != ConnectionKind::Serial) return {};
  struct stat device {};
  const std::string path = SerialDevicePath(name);
  if (::stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return {};
  const std::optional<long> pid = OpenerOf(device);
  return pid ? ProgramOf(*pid) : std::string();
}

}  // namespace tilmo
