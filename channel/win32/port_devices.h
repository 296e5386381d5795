// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <vector>

#include "channel/win32/port_device_record.h"

namespace tilmo {

// The records of the present devices that the device manager has as COM ports (the Ports
// class, and any device that offers the COM port interface), one per port name, each with
// the name it bears; none where the device manager tells nothing.
std::vector<PortDeviceRecord> ReadPortDevices();

}  // namespace tilmo
