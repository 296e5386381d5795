// SPDX-License-Identifier: GPL-2.0-or-later
#include "channel/win32/serial_port_check.h"

#include <string>

#include "channel/connection_name.h"
#include "channel/serial_io.h"

namespace tilmo {

namespace {

constexpr std::string_view kDevicePrefix = "\\\\.\\";

}  // namespace

bool IsSerialPortName(std::string_view name) {
  if (name.starts_with(kDevicePrefix)) name.remove_prefix(kDevicePrefix.size());
  return IsListableName(name) && name.find_first_of("\\/:") == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

// Some virtual port drivers give their devices a type that the system does not name; a file
// or a pipe never passes, and their line settings are the real test.
bool IsCommunicationsDevice(HANDLE handle) {
  const DWORD type = ::GetFileType(handle);
  if (type != FILE_TYPE_CHAR && type != FILE_TYPE_UNKNOWN) return false;
  DCB line{};
  line.DCBlength = sizeof line;
  return ::GetCommState(handle, &line) != 0;
}

ConnectionObstacle RefusedPortOpen(const std::string& name, DWORD error) {
  using What = ConnectionObstacle::What;
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
    return {What::DeviceMissing, name};
  }
  if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) return {What::Held, name};
  return {What::Unknown, name, {static_cast<int>(error), std::system_category()}};
}

// A name given with the device path's prefix is that path already.
std::string SerialDevicePath(const std::string& name) {
  return name.starts_with(kDevicePrefix) ? name : std::string(kDevicePrefix) + name;
}

}  // namespace tilmo
