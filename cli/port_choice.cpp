// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/port_choice.h"

#include <set>

#include "channel/connection_name.h"
#include "channel/serial_io.h"
#include "platform/device_access.h"
#include "platform/port_identity.h"

namespace tilmo::cli {

PortChoice ChoosePort(const std::optional<std::string>& requested,
                      const std::vector<std::string>& listed) {
  if (requested) return {*requested, {}};
  if (listed.size() == 1) return {listed.front(), {}};
  if (listed.empty()) {
    return {std::nullopt,
            "no connection found: plug in the calculator's serial adapter or start an emulator, "
            "or name one with --port"};
  }
  std::string refusal = "several connections found; choose one with --port:";
  for (const std::string& name : listed) refusal += "\n  " + name;
  return {std::nullopt, refusal};
}

std::optional<std::string> RepeatedPort(const std::vector<std::string>& ports) {
  std::set<std::string> seen;
  for (const std::string& port : ports) {
    // The two kinds of key apart, so that no spelling can pass for an identity.
    std::string key;
    if (const std::optional<std::string> identity = platform::PortIdentity(port)) {
      key = "port " + *identity;
    } else {
      key = "name " +
            (ConnectionKindOf(port) == ConnectionKind::Serial ? SerialDevicePath(port) : port);
    }
    if (!seen.insert(key).second) return port;
  }
  return std::nullopt;
}

std::string PermissionHint(const std::string& name, std::error_code access) {
  if (access != std::errc::permission_denied && access != std::errc::operation_not_permitted) {
    return {};
  }
  if (ConnectionKindOf(name) != ConnectionKind::Serial) return {};
  return "hint: you may not open " + name +
         "; serial ports usually belong to the group dialout. Add yourself to it with "
         "\"sudo usermod -aG dialout $USER\", then log in again.";
}

std::error_code AccessError(const std::string& name) {
  // Only a serial port has a device whose rights the user could be given.
  if (ConnectionKindOf(name) != ConnectionKind::Serial) return {};
  return platform::ReadWriteAccess(SerialDevicePath(name));
}

}  // namespace tilmo::cli
