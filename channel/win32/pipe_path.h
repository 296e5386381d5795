// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <windows.h>

#include <string>

namespace tilmo {

// "\\.\pipe\" followed by the name: where an emulator's pipe of that name lives.
std::string PipePath(const std::string& name);

// Connects to the emulator pipe of that name as a client: the handle, open for overlapped use,
// or INVALID_HANDLE_VALUE when the name is no plain pipe name, there is no such pipe, every
// instance is busy (no waiting for one) or access is refused.
HANDLE ConnectPipe(const std::string& name);

}  // namespace tilmo
