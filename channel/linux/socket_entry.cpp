// SPDX-License-Identifier: GPL-2.0-or-later
#include "channel/posix/socket_entry.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/scoped_fd.h"

namespace tilmo {

using platform::ScopedFd;

namespace {

bool ConnectTo(int fd, const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return false;  // sun_path also holds the zero
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int rc = 0;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

}  // namespace

EntryConnect ConnectToSocketEntry(int fd, int dir_fd, const std::string& dir,
                                  const std::string& name) {
  // O_PATH with O_NOFOLLOW holds the entry itself, a link included, without opening it.
  const ScopedFd entry(::openat(dir_fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!entry) return EntryConnect::Missing;
  struct stat st {};
  if (::fstat(entry.Get(), &st) != 0 || !S_ISSOCK(st.st_mode)) return EntryConnect::NotASocket;
  // Through the held entry, so that the socket checked is the socket reached. Where /proc is
  // not mounted, by path: an entry swapped in the moment between the check and the connect
  // would then get through, but only in a directory that nobody else may write to.
  const std::string held = "/proc/self/fd/" + std::to_string(entry.Get());
  if (ConnectTo(fd, held)) return EntryConnect::Connected;
  if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0) return EntryConnect::Refused;
  return ConnectTo(fd, dir + "/" + name) ? EntryConnect::Connected : EntryConnect::Refused;
}

}  // namespace tilmo
