// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string_view>

namespace tilmo {

// Which channel kind a connection name opens as. The factory, the connection list and the
// client's hints all ask here, so that every listed name opens as the kind it was listed as.
enum class ConnectionKind { Serial, Pipe };

// A name that passes the emulator-pipe rule is a pipe; otherwise a name holding "com" in any
// case, or a device path starting with "/", is a serial port; anything else is a pipe.
ConnectionKind ConnectionKindOf(std::string_view name);

// The emulator-pipe rule: a plain pipe name that starts with "CV" in any case, then one or two
// characters that form an integer (digits; a blank or sign and one digit; "$", "x" or "X" and
// one hex digit). The rest of the name is free.
bool IsEmulatorPipeName(std::string_view name);

// Not empty and printable ASCII only: a line feed or a terminal control sequence in a device or
// socket name would forge lines in a listing. Nothing else is ever listed.
bool IsListableName(std::string_view name);

// A name that may stand for a socket in the emulator directory: listable, no slash, no "..".
bool IsPlainPipeName(std::string_view name);

// The order of the serial list: as text, without regard to letter case.
bool LessIgnoringCase(std::string_view a, std::string_view b);

}  // namespace tilmo
