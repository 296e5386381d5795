// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/device_owner.h"

namespace tilmo::cli {

struct PortChoice {
  std::optional<std::string> name;  // the connection to open
  std::string refusal;              // why none was chosen, with the list, when name is empty
};

// The named port when one is given; otherwise the only listed connection, or a refusal that
// shows the list when there are none or several.
PortChoice ChoosePort(const std::optional<std::string>& requested,
                      const std::vector<std::string>& listed);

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
