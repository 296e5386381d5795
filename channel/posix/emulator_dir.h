// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "channel/connection_obstacle.h"
#include "platform/posix/scoped_fd.h"

namespace tilmo {

using platform::ScopedFd;

// The per-user directory in which calculator emulators offer their local sockets:
// $XDG_RUNTIME_DIR/tilmo, or /tmp/tilmo-<uid> where no runtime directory is set.
std::string EmulatorDirPath();

// Why OpenEmulatorDir would not open the directory, by the first rule it breaks (None when it
// would), with the directory's owner and rights for the rules about them.
struct EmulatorDirCheck {
  DirFault fault = DirFault::None;
  unsigned owner = 0;
  unsigned mode = 0;
};

// Opens the directory for reading when it is one we may trust: a real directory (not a
// symbolic link) owned by this user, with no rights for group or others. Anything else could be
// another user's trap. The checks look at the opened directory itself, so it cannot be swapped
// between the check and its use. An empty descriptor when it is not trusted; `check`, where
// given, says why.
ScopedFd OpenEmulatorDir(const std::string& dir, EmulatorDirCheck* check = nullptr);

// True when OpenEmulatorDir would open it.
bool EmulatorDirTrusted(const std::string& dir);

// Looks at the directory without opening it.
EmulatorDirCheck CheckEmulatorDir(const std::string& dir);

// Creates the directory with owner-only rights where it is missing; true when it is trusted
// afterwards. For the emulator's side.
bool MakeEmulatorDir(const std::string& dir);

// True when `name` is a socket that is itself an entry of the opened directory: not a symbolic
// link to one elsewhere, not a plain file beside one.
bool IsSocketEntry(int dir_fd, const char* name);

// Connects to the socket `name` of the emulator directory: the connected descriptor, above the
// standard streams and non-blocking, or -1 when the name is not a plain pipe name, the
// directory is not trusted, the entry is no socket of its own (a symbolic link to one elsewhere
// is refused), or the emulator refuses; then `obstacle`, where given, says which of these the
// connect met (Unknown for a name that is no plain pipe name), and Unknown after a connect.
int ConnectEmulator(const std::string& dir, const std::string& name,
                    ConnectionObstacle* obstacle = nullptr);

}  // namespace tilmo
