// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/port_identity.h"

#include <algorithm>
#include <string_view>

namespace tilmo::platform {

namespace {

// Byte by byte: the user's code page must not change which names agree.
char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), UpperAscii);
  return upper;
}

// What the serial channel opens: a device name of its own, never a path that could lead to a
// file.
bool IsDeviceName(std::string_view name) {
  return !name.empty() && name.find_first_of("\\/:") == std::string_view::npos &&
         name.find("..") == std::string_view::npos &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

}  // namespace

// The system's device and pipe names do not heed letter case. A name holding "com" is a serial
// port, with or without the "\\.\" that its device path starts with; any other name is an
// emulator's pipe.
std::optional<std::string> PortIdentity(const std::string& port) {
  constexpr std::string_view kDevicePrefix = "\\\\.\\";
  const std::string upper = Upper(port);
  if (upper.find("COM") == std::string::npos) {
    if (port.empty()) return std::nullopt;
    return "\\\\.\\PIPE\\" + upper;
  }
  std::string_view name = upper;
  if (name.starts_with(kDevicePrefix)) name.remove_prefix(kDevicePrefix.size());
  if (!IsDeviceName(name)) return std::nullopt;
  return std::string(name);
}

}  // namespace tilmo::platform
