// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

#include "channel/channel_kind.h"

namespace tilmo {

// Serial ports: the entries of a tty class directory laid out as /sys/class/tty that have a
// driver behind them, named by their device in a device directory (/dev/ttyUSB0), sorted as
// text without regard to letter case, each with what sysfs tells about it and, where another
// program holds it, by which.
class SerialKind final : public ChannelKind {
 public:
  explicit SerialKind(std::string tty_class_dir = "/sys/class/tty", std::string dev_dir = "/dev");

  ConnectionKind Kind() const override { return ConnectionKind::Serial; }
  std::vector<ConnectionEntry> List() const override;
  // A port held by another program comes with that program, where the system shows it.
  OpenResult Open(const std::string& name) const override;
  // The read and write rights on the device the name opens, as the channel needs them.
  std::error_code Access(const std::string& name) const override;
  // Missing, not a device, no rights, or held by another program (found in the lock table, or
  // by trying the open again as the channel does).
  ConnectionObstacle Obstacle(const std::string& name) const override;

 private:
  std::string tty_class_dir_;
  std::string dev_dir_;
};

// Appends the serial ports of a tty class directory as dev_dir/NAME: every entry with a driver
// behind it, except legacy ports whose UART type reads 0 (none found) and names that are not
// printable ASCII. When asked, sorts the whole list once as text without regard to case.
void ListComPortsIn(const std::string& tty_class_dir, const std::string& dev_dir,
                    std::vector<std::string>& list, bool sort);

}  // namespace tilmo
