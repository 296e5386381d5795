// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tilmo {

// How long a USB serial adapter holds received bytes before the host sees them, where the
// system shows it (Linux: the usb-serial device's latency_timer in sysfs). The open asks the
// driver for low latency; a driver that refuses leaves this as it was, often at 16 ms.
struct LatencyTimer {
  std::filesystem::path file;  // where the system keeps it
  int ms = 0;
};

// The system's device tree on Linux; tests pass a fake one.
inline const std::filesystem::path kSysfsRoot = "/sys";

// The latency timer of the adapter behind a serial connection name (/dev/ttyUSB0, or a link to
// the device such as /dev/serial/by-id/...); none for an emulator pipe, where there is no such
// adapter, or where the system keeps no such setting.
std::optional<LatencyTimer> ReadLatencyTimer(const std::string& name,
                                             const std::filesystem::path& sysfs = kSysfsRoot);

}  // namespace tilmo
