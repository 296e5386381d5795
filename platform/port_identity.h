// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <optional>
#include <string>

namespace tilmo::platform {

// A key that is the same for every name of one connection and differs between connections,
// so that one run does not open a port twice under two spellings. On Linux the device behind
// the name's node, after symbolic links ("/dev/ttyUSB0", a link to it and a second node of the
// same device agree); on Windows the port's name in upper case without the "\\.\" prefix ("COM9",
// "com9" and "\\.\COM9" agree). An emulator pipe is known by its name, as its channel finds it.
// None where the name leads to no port that could be opened (a device path with nothing there,
// a name the serial channel refuses); such names are best told apart by their spelling.
std::optional<std::string> PortIdentity(const std::string& port);

}  // namespace tilmo::platform
