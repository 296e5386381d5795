// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <windows.h>

namespace tilmo {

// The line settings the serial channel writes at open, from those the port had: 115200 baud in
// binary mode; every other flag off: no parity check, no flow control either way, DTR and RTS
// off (on many boards they drive reset or boot-mode pins), no character replacement or
// stripping, no abort on error. Data bits, parity and stop bits stay as the port has them.
DCB OpenedLine(const DCB& before);

// What the channel puts back when it lets the port go: the settings the port had before the
// open, except that DTR and RTS stay off. Raising them at every close would reset or reboot
// the calculator, as the open took care not to.
DCB ReleasedLine(const DCB& before);

}  // namespace tilmo
