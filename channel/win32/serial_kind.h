// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "channel/channel_kind.h"
#include "channel/win32/port_devices.h"

namespace tilmo {

// The text values of the serial-device map (HKLM "HARDWARE\DEVICEMAP\SERIALCOMM"), in the
// registry's order; none where the map cannot be read.
std::vector<std::string> ReadSerialDeviceMap();

// Appends the map's values that start with "COM" exactly (upper case) and, when asked, sorts
// the whole list once as text without regard to letter case (COM1, COM10, COM2).
void AppendComPorts(const std::vector<std::string>& map_values, std::vector<std::string>& list,
                    bool sort);

using SerialMapReader = std::function<std::vector<std::string>()>;
using PortDeviceReader = std::function<std::vector<PortDeviceRecord>()>;

// Serial ports: the COM ports of the serial-device map, sorted, each with what the device
// manager records about its device, opened as "\\.\" + name (a name that is a path is
// refused, and so is a device that is no port).
class SerialKind final : public ChannelKind {
 public:
  explicit SerialKind(SerialMapReader reader = ReadSerialDeviceMap,
                      PortDeviceReader devices = ReadPortDevices);

  ConnectionKind Kind() const override { return ConnectionKind::Serial; }
  std::vector<ConnectionEntry> List() const override;
  OpenResult Open(const std::string& name) const override;
  ConnectionObstacle Obstacle(const std::string& name) const override;

 private:
  SerialMapReader reader_;
  PortDeviceReader devices_;
};

}  // namespace tilmo
