#pragma once

#include <optional>
#include <string>

namespace tilmo {

// The per-user directory in which calculator emulators offer their local sockets:
// $XDG_RUNTIME_DIR/tilmo, or /tmp/tilmo-<uid> where no runtime directory is set.
std::string EmulatorDirPath();

// True when the directory is one we may trust: a real directory (not a symbolic link) owned by
// this user, with no rights for group or others. Anything else could be another user's trap.
bool EmulatorDirTrusted(const std::string& dir);

// Creates the directory with owner-only rights where it is missing; true when it is trusted
// afterwards. For the emulator's side.
bool MakeEmulatorDir(const std::string& dir);

// True for a name that stays inside the directory: not empty, no slash, no "..", no zero byte.
bool IsPlainSocketName(const std::string& name);

// The socket path for a connection name in a trusted directory, or none when the name is not
// plain, the directory is not trusted, or the path does not fit a socket address.
std::optional<std::string> EmulatorSocketPath(const std::string& dir, const std::string& name);

}  // namespace tilmo
