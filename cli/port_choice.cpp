#include "cli/port_choice.h"

#include <unistd.h>

#include <cerrno>

#include "channel/connection_name.h"
#include "channel/serial_io.h"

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

std::string PermissionHint(const std::string& name, int open_errno) {
  if (open_errno != EACCES && open_errno != EPERM) return {};
  if (ConnectionKindOf(name) != ConnectionKind::Serial) return {};
  return "hint: you may not open " + name +
         "; serial ports usually belong to the group dialout. Add yourself to it with "
         "\"sudo usermod -aG dialout $USER\", then log in again.";
}

int AccessErrno(const std::string& name) {
  // Only a serial port has a device whose rights the user could be given.
  if (ConnectionKindOf(name) != ConnectionKind::Serial) return 0;
  const std::string path = SerialDevicePath(name);
  if (::access(path.c_str(), F_OK) != 0) return 0;
  return ::access(path.c_str(), R_OK | W_OK) == 0 ? 0 : errno;
}

}  // namespace tilmo::cli
