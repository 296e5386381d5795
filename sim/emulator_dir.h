// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

namespace tilmo::sim {

// The per-user directory in which the calculator emulator offers its sockets:
// $XDG_RUNTIME_DIR/tilmo, or /tmp/tilmo-<uid> where that variable is unset or empty.
std::string EmulatorDirectory();

// Creates the directory with mode 0700 where it is missing and tightens it to 0700 where it is
// ours. Throws std::runtime_error when it is not a plain directory or another user owns it.
void PrepareEmulatorDirectory(const std::string& dir);

// True for a socket name that stays inside the directory (no slash, not "." or "..").
bool IsPlainName(const std::string& name);

}  // namespace tilmo::sim
