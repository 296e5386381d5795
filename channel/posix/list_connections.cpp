#include <dirent.h>

#include <memory>

#include "channel/connection_list.h"
#include "channel/connection_name.h"
#include "channel/io_object.h"
#include "channel/posix/emulator_dir.h"

namespace tilmo {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

std::vector<std::string> ListEmulatorPipesIn(const std::string& dir) {
  std::vector<std::string> pipes;
  ScopedFd dir_fd = OpenEmulatorDir(dir);
  if (!dir_fd) return pipes;
  const std::unique_ptr<DIR, DirCloser> listing(::fdopendir(dir_fd.get()));
  if (!listing) return pipes;
  dir_fd.release();  // the listing owns it now
  while (const dirent* entry = ::readdir(listing.get())) {
    // Only sockets: a lock or log file beside one must not show up as a connection, nor a
    // symbolic link that leads out of the directory.
    if (IsEmulatorPipeName(entry->d_name) && IsSocketEntry(::dirfd(listing.get()), entry->d_name)) {
      pipes.emplace_back(entry->d_name);
    }
  }
  return pipes;
}

std::vector<std::string> ListConnectionsIn(const std::string& tty_class_dir,
                                           const std::string& emulator_dir) {
  std::vector<std::string> list;
  ListComPortsIn(tty_class_dir, list, true);
  for (auto& pipe : ListEmulatorPipesIn(emulator_dir)) list.push_back(std::move(pipe));
  return list;
}

std::vector<std::string> TIOObject::ListConnections() {
  return ListConnectionsIn("/sys/class/tty", EmulatorDirPath());
}

}  // namespace tilmo
