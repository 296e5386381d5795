// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/port_example.h"

namespace tilmo::platform {

const char* SerialPortExample() {
  return "COM3";
}

}  // namespace tilmo::platform
