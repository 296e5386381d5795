// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

// Pieces of a sysfs tree as the kernel lays it out, for listing serial ports from a fake one.
namespace tilmo::test::sysfs {

namespace fs = std::filesystem;

// A tty class directory entry: NAME/device/driver where a driver is bound, NAME/type for
// serial-core ports.
inline void AddTty(const fs::path& root, const std::string& name, bool driver, const char* type) {
  fs::create_directories(root / name);
  if (driver) fs::create_directories(root / name / "device" / "driver");
  if (type != nullptr) std::ofstream(root / name / "type") << type << '\n';
}

inline void WriteLine(const fs::path& file, const std::string& text) {
  std::ofstream(file) << text << '\n';
}

// A device directory of a sysfs tree, bound to the driver `driver` of the bus `bus`.
inline fs::path AddDevice(const fs::path& root, const fs::path& device, const std::string& bus,
                          const std::string& driver) {
  const fs::path dir = root / "devices" / device;
  fs::create_directories(dir);
  fs::create_directories(root / "bus" / bus / "drivers" / driver);
  fs::create_directory_symlink(root / "bus" / bus / "drivers" / driver, dir / "driver");
  fs::create_directory_symlink(root / "bus" / bus, dir / "subsystem");
  return dir;
}

inline void AddUsbIdentity(const fs::path& device, const char* vendor, const char* product,
                           const char* manufacturer, const char* name, const char* serial) {
  WriteLine(device / "idVendor", vendor);
  WriteLine(device / "idProduct", product);
  if (manufacturer != nullptr) WriteLine(device / "manufacturer", manufacturer);
  if (name != nullptr) WriteLine(device / "product", name);
  if (serial != nullptr) WriteLine(device / "serial", serial);
}

// A tty class entry whose device link leads into the tree, as the kernel makes it.
inline void AddLinkedTty(const fs::path& root, const std::string& name, const fs::path& device) {
  fs::create_directories(root / "class" / "tty" / name);
  fs::create_directory_symlink(device, root / "class" / "tty" / name / "device");
}

// A USB serial converter under `root`: the USB device 0403:6001 from FTDI with the product
// string `product` and serial number A10K3ZQ, its interface, and below it the port ttyUSB0
// served by ftdi_sio.
inline void AddUsbConverter(const fs::path& root, const char* product) {
  AddUsbIdentity(AddDevice(root, "usb1/1-1", "usb", "usb"), "0403", "6001", "FTDI", product,
                 "A10K3ZQ");
  AddDevice(root, "usb1/1-1/1-1:1.0", "usb", "ftdi_sio");
  AddLinkedTty(root, "ttyUSB0",
               AddDevice(root, "usb1/1-1/1-1:1.0/ttyUSB0", "usb-serial", "ftdi_sio"));
}

}  // namespace tilmo::test::sysfs
