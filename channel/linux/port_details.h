// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <filesystem>

#include "channel/connection_list.h"

namespace tilmo {

// What sysfs tells about the device behind one entry of a tty class directory
// (/sys/class/tty/ttyUSB0): the driver that serves it and, where a USB device sits above it,
// that device's vendor:product, strings and serial number. Fields it cannot read stay empty.
PortDetails ReadPortDetails(const std::filesystem::path& tty_entry);

// The link in `by_id_dir` (/dev/serial/by-id) that leads to `device`, as a path in that
// directory; empty where none does.
std::string ByIdName(const std::filesystem::path& by_id_dir, const std::filesystem::path& device);

}  // namespace tilmo
