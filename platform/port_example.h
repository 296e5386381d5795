// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

namespace tilmo::platform {

// A serial port as the user's platform names it, for the help: "/dev/ttyUSB0", "COM3".
const char* SerialPortExample();

}  // namespace tilmo::platform
