// SPDX-License-Identifier: GPL-2.0-or-later
#include "channel/latency_timer.h"

#include <fstream>
#include <system_error>

#include "channel/connection_name.h"
#include "channel/serial_io.h"

namespace tilmo {

namespace fs = std::filesystem;

namespace {

std::optional<int> ReadNumber(const fs::path& file) {
  std::ifstream in(file);
  int value = 0;
  if (in >> value && value >= 0) return value;
  return std::nullopt;
}

}  // namespace

std::optional<LatencyTimer> ReadLatencyTimer(const std::string& name, const fs::path& sysfs) {
  if (ConnectionKindOf(name) != ConnectionKind::Serial) return std::nullopt;
  const fs::path path = SerialDevicePath(name);
  std::error_code error;
  // A link names the device it leads to.
  fs::path device = fs::weakly_canonical(path, error);
  if (error) device = path;
  if (device.filename().empty()) return std::nullopt;
  // The tty's device is the usb-serial port, which holds the timer; some drivers keep it one
  // level up, on the interface.
  const fs::path port = sysfs / "class" / "tty" / device.filename() / "device";
  for (const fs::path& file : {port / "latency_timer", port / ".." / "latency_timer"}) {
    // Shown as found: the system follows the device link before "..", as a shell does.
    if (const std::optional<int> ms = ReadNumber(file)) return LatencyTimer{file, *ms};
  }
  return std::nullopt;
}

}  // namespace tilmo
