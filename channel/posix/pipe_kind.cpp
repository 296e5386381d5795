#include "channel/posix/pipe_kind.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "channel/connection_name.h"
#include "channel/pipe_io.h"

namespace tilmo {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// Each socket of the trusted directory whose name passes the rule, with the user's right to
// connect (writing to the socket).
std::vector<ConnectionEntry> ListEntries(const std::string& dir) {
  std::vector<ConnectionEntry> entries;
  ScopedFd dir_fd = OpenEmulatorDir(dir);
  if (!dir_fd) return entries;
  const std::unique_ptr<DIR, DirCloser> listing(::fdopendir(dir_fd.get()));
  if (!listing) return entries;
  dir_fd.release();  // the listing owns it now
  const int fd = ::dirfd(listing.get());
  while (const dirent* entry = ::readdir(listing.get())) {
    // Only sockets: a lock or log file beside one must not show up as a connection, nor a
    // symbolic link that leads out of the directory.
    if (!IsEmulatorPipeName(entry->d_name) || !IsSocketEntry(fd, entry->d_name)) continue;
    std::error_code access;
    if (::faccessat(fd, entry->d_name, W_OK, 0) != 0) access = {errno, std::system_category()};
    entries.push_back({entry->d_name, ConnectionKind::Pipe, access});
  }
  return entries;
}

}  // namespace

PipeKind::PipeKind(std::string emulator_dir) : dir_(std::move(emulator_dir)) {}

std::vector<ConnectionEntry> PipeKind::List() const {
  return ListEntries(dir_);
}

std::unique_ptr<TIOObject> PipeKind::Open(const std::string& name) const {
  const int fd = ConnectEmulator(dir_, name);
  return fd > 0 ? TPipeIO::Adopt(OsHandle(fd)) : nullptr;
}

}  // namespace tilmo
