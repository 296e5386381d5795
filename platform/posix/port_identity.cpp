// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/port_identity.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>

namespace tilmo::platform {

namespace {

bool HoldsComInAnyCase(const std::string& name) {
  static constexpr char kCom[] = "com";
  return std::search(name.begin(), name.end(), kCom, kCom + 3, [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         }) != name.end();
}

// The node's device where it is one (two nodes of one device are one port); otherwise the
// node itself.
std::optional<std::string> NodeIdentity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  if (S_ISCHR(st.st_mode)) {
    return "device " + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
  }
  return "node " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

}  // namespace

// The channel opens a name starting with "/" as that device, a bare name holding "com" as
// that name in /dev, and any other name as the emulator's socket of that name. (An emulator
// pipe name that holds "com" finds no device in /dev and is left to its spelling.)
std::optional<std::string> PortIdentity(const std::string& port) {
  if (port.empty()) return std::nullopt;
  if (port.starts_with('/')) return NodeIdentity(port);
  if (HoldsComInAnyCase(port)) return NodeIdentity("/dev/" + port);
  return "pipe " + port;
}

}  // namespace tilmo::platform
