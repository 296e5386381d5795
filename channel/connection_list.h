// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <system_error>
#include <vector>

#include "channel/connection_name.h"
#include "channel/connection_obstacle.h"

namespace tilmo {

// What the system tells about the device behind a serial port; a field is empty where it tells
// nothing (an emulator pipe, a port without a USB device behind it, a system that keeps no
// such record).
struct PortDetails {
  std::string driver;        // the kernel's driver of the port: ftdi_sio, cdc_acm, serial8250
  std::string manufacturer;  // the USB device's own strings
  std::string product;
  std::string usb_id;  // vendor:product, four hex digits each: 0403:6001
  std::string serial_number;
  // The stable name udev gives the port, where one leads to it: /dev/serial/by-id/usb-...
  std::string by_id = {};

  friend bool operator==(const PortDetails&, const PortDetails&) = default;
};

// One connection as the list shows it: its name, its kind, and whether the user may open it.
struct ConnectionEntry {
  std::string name;
  ConnectionKind kind = ConnectionKind::Pipe;
  // Why the user may not open it (permission denied on a serial device whose group the user is
  // not in; device or resource busy when another program holds the port; connection refused
  // for an emulator pipe that nothing listens on); none when nothing stands in the way as far
  // as the list can tell.
  std::error_code access;
  // The program that holds the port, where access is busy and the system says which:
  // "minicom (pid 1234)".
  std::string holder = {};
  PortDetails details = {};

  bool MayOpen() const { return !access; }
  // An emulator pipe whose emulator ended without taking its socket away.
  bool LeftBehind() const {
    return kind == ConnectionKind::Pipe && access == std::errc::connection_refused;
  }
  friend bool operator==(const ConnectionEntry&, const ConnectionEntry&) = default;
};

// The connection list with each entry's kind and rights: serial ports sorted, then emulator
// pipes in the order the system lists them. TIOObject::ListConnections() gives its names.
std::vector<ConnectionEntry> ListConnectionEntries();

// Looks at a connection name without opening it and says what would stand in the way, where
// the system can tell: for a front end that holds only the name. An open by
// TIOObject::OpenConnection says what it met itself, without this second look.
ConnectionObstacle FindObstacle(const std::string& name);

}  // namespace tilmo
