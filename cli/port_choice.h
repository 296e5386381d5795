// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "channel/connection_list.h"
#include "platform/device_owner.h"

namespace tilmo::cli {

struct PortChoice {
  std::optional<std::string> name;  // the connection to open
  std::string refusal;              // why none was chosen, with the list, when name is empty
  std::string reason;  // why this one, where the user did not name it: "from TILMO_PORT"
};

// The environment variable that names the port when --port does not.
inline constexpr char kPortVariable[] = "TILMO_PORT";

// The port to use: the named one; else `from_environment` (TILMO_PORT) where it is set; else
// the one listed connection that can be a calculator's (a USB serial adapter or an emulator
// pipe), whatever built-in serial ports stand beside it; else the only one listed. Otherwise a
// refusal that shows the list.
PortChoice ChoosePort(const std::optional<std::string>& requested,
                      const std::string& from_environment,
                      const std::vector<ConnectionEntry>& listed);

// TILMO_PORT's value, or empty.
std::string PortFromEnvironment();

// The second name of a port named twice among `ports`, or none. Two names are one port when
// the system finds the same port behind them (a device and a link to it; on Windows COM9 and
// com9); a name behind which it finds none is compared by its spelling, as the channel would
// open it (COM3 and /dev/COM3).
std::optional<std::string> RepeatedPort(const std::vector<std::string>& ports);

// A hint for a serial device that exists but may not be opened for lack of rights; empty
// otherwise. `access` is what opening it for reading and writing gives. It says what gives
// access: joining the device's group where that group may read and write it, a udev rule
// where only its owner (or root's group) may.
std::string PermissionHint(const std::string& name, std::error_code access);
// The same with the device's owner given (none: not known).
std::string PermissionHint(const std::string& name, std::error_code access,
                           const std::optional<platform::DeviceOwner>& owner);

}  // namespace tilmo::cli
