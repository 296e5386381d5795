// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "channel/connection_obstacle.h"

namespace tilmo {

// Whether the serial channel takes the name: a port's device name (COM3), alone or behind the
// "\\.\" of its device path, and no other. A device path reaches files too, so a name that
// holds a path separator, a drive's colon or ".." is refused: "COM9\..\..\C:\boot.ini" would
// open the file and the sync bytes would overwrite its start.
bool IsSerialPortName(std::string_view name);

// Whether an open handle is a communications device: a device (not a file, not a pipe) whose
// line settings can be read. A name can still lead to a file or a device of another kind (a port
// name defined to stand for a file, NUL); nothing may be written to those.
bool IsCommunicationsDevice(HANDLE handle);

// What an open of the port `name` refused with `error` (GetLastError) met: the port missing,
// or held, since a port is opened exclusively and another program's hold shows as a refusal.
ConnectionObstacle RefusedPortOpen(const std::string& name, DWORD error);

}  // namespace tilmo
