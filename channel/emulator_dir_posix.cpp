/*
 * Turns a connection name into a socket path, but only inside a directory private to this user.
 * Creating the directory and looking up a socket both end in the same check of type, owner and
 * rights. No result is kept, so each call examines the directory afresh.
 */
#include "channel/emulator_dir_posix.h"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tilmo {

std::string EmulatorDirPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/tilmo";
  return "/tmp/tilmo-" + std::to_string(::getuid());
}

bool EmulatorDirTrusted(const std::string& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return false;
  // 0700 passes; 0750 leaves 050 under the mask and fails.
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

bool MakeEmulatorDir(const std::string& dir) {
  // EEXIST covers an entry of any type, so the check below decides.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return EmulatorDirTrusted(dir);
}

bool IsPlainSocketName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos &&
         name.find("..") == std::string::npos && name.find('\0') == std::string::npos;
}

std::optional<std::string> EmulatorSocketPath(const std::string& dir, const std::string& name) {
  if (!IsPlainSocketName(name) || !EmulatorDirTrusted(dir)) return std::nullopt;
  std::string path = dir + "/" + name;
  // sun_path must also hold the terminating zero.
  if (path.size() >= sizeof(sockaddr_un{}.sun_path)) return std::nullopt;
  return path;
}

}  // namespace tilmo
