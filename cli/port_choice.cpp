#include "cli/port_choice.h"

#include "channel/connection_name.h"
#include "channel/serial_io.h"
#include "platform/device_access.h"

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
