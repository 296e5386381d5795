// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

namespace tilmo {

// Another program that has the serial device behind the connection name `name` open as well,
// without the lock that would have kept a channel out ("minicom (pid 1234)"), where the system
// lets us see it: its reads take bytes meant for whoever else reads the line. Empty for an
// emulator pipe, where nothing else is open, or where the system does not show it (Windows
// opens a port for one program only). Opens nothing.
std::string OtherOpenerOf(const std::string& name);

}  // namespace tilmo
