// SPDX-License-Identifier: GPL-2.0-or-later
#include "channel/linux/port_details.h"

#include <fstream>
#include <string>

namespace tilmo {

namespace {

namespace fs = std::filesystem;

// How far above the port's own device its driver and its USB device may sit: a USB serial
// converter's port hangs below the interface, which hangs below the device.
constexpr int kLevelsUp = 4;

std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// The name a sysfs link leads to (driver -> .../drivers/ftdi_sio); empty for no link.
std::string LinkName(const fs::path& link) {
  std::error_code ec;
  const fs::path target = fs::read_symlink(link, ec);
  return ec ? std::string() : target.filename().string();
}

}  // namespace

PortDetails ReadPortDetails(const fs::path& tty_entry) {
  PortDetails details;
  std::error_code ec;
  fs::path device = fs::canonical(tty_entry / "device", ec);
  if (ec) return details;
  for (int level = 0; level < kLevelsUp && device.has_relative_path(); ++level) {
    // The serial core's own port and controller devices stand between a UART and its driver.
    if (details.driver.empty() && LinkName(device / "subsystem") != "serial-base") {
      details.driver = LinkName(device / "driver");
    }
    if (fs::exists(device / "idVendor", ec)) {
      details.usb_id = FirstLine(device / "idVendor") + ":" + FirstLine(device / "idProduct");
      details.manufacturer = FirstLine(device / "manufacturer");
      details.product = FirstLine(device / "product");
      details.serial_number = FirstLine(device / "serial");
      break;
    }
    device = device.parent_path();
  }
  return details;
}

std::string ByIdName(const fs::path& by_id_dir, const fs::path& device) {
  std::error_code ec;
  const fs::path wanted = fs::weakly_canonical(device, ec);
  if (ec) return {};
  std::string found;
  for (fs::directory_iterator it(by_id_dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_symlink(ec)) continue;
    std::error_code link_ec;
    fs::path target = fs::read_symlink(it->path(), link_ec);
    if (link_ec) continue;
    if (target.is_relative()) target = by_id_dir / target;
    if (fs::weakly_canonical(target, link_ec) != wanted || link_ec) continue;
    // The first by name, so that the list says the same each time.
    const std::string name = it->path().string();
    if (found.empty() || name < found) found = name;
  }
  return found;
}

}  // namespace tilmo
