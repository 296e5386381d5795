// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/emulator_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace tilmo::sim {

std::string EmulatorDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative runtime directory is invalid by the XDG rules; the host ignores it too.
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/tilmo";
  return "/tmp/tilmo-" + std::to_string(getuid());
}

void PrepareEmulatorDirectory(const std::string& dir) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::runtime_error("cannot create " + dir + ": " + std::strerror(errno));
  }
  struct stat info {};
  // lstat: a symbolic link planted in /tmp must not lead our socket somewhere else.
  if (lstat(dir.c_str(), &info) != 0) {
    throw std::runtime_error("cannot inspect " + dir + ": " + std::strerror(errno));
  }
  if (!S_ISDIR(info.st_mode)) throw std::runtime_error(dir + " is not a directory");
  if (info.st_uid != getuid()) throw std::runtime_error(dir + " belongs to another user");
  if ((info.st_mode & 0777) != 0700 && chmod(dir.c_str(), 0700) != 0) {
    throw std::runtime_error("cannot restrict " + dir + ": " + std::strerror(errno));
  }
}

bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace tilmo::sim
