// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

#include "channel/connection_list.h"

namespace tilmo {

// What the device manager keeps about the device behind one COM port, as it recorded it (in
// UTF-8); a field is empty where it keeps nothing.
struct PortDeviceRecord {
  std::string port_name;  // the "PortName" value of the device's key: COM3
  // The device's instance ID: "USB\VID_2341&PID_0043\85736323838351F0A1B1",
  // "FTDIBUS\VID_0403+PID_6001+A50285BIA\0000", "ACPI\PNP0501\1".
  std::string instance_id = {};
  // The instance IDs of the devices above it, its parent first: a USB serial converter's port
  // hangs below the USB device (or below one interface of it) that knows the serial number.
  std::vector<std::string> ancestor_ids = {};
  // Most specific first: "USB\VID_0403&PID_6001&REV_0600", "USB\VID_0403&PID_6001".
  std::vector<std::string> hardware_ids = {};
  std::string service = {};          // the driver's service: usbser, FTSER2K, Serial
  std::string manufacturer = {};     // as the driver's setup file names it
  std::string bus_description = {};  // the product string that the device itself reported
  std::string description = {};      // the device description: "USB Serial Port"
  std::string friendly_name = {};    // "USB Serial Port (COM3)"

  friend bool operator==(const PortDeviceRecord&, const PortDeviceRecord&) = default;
};

// The details the list shows for the port, read from the record alone: the USB device's ID
// ("0403:6001", lower-case hex as elsewhere) and serial number, the product and manufacturer
// texts and the driver's service.
PortDetails DetailsFromRecord(const PortDeviceRecord& record);

}  // namespace tilmo
