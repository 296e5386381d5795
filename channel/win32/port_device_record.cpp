// SPDX-License-Identifier: GPL-2.0-or-later
#include "channel/win32/port_device_record.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace tilmo {

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

std::vector<std::string_view> Split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t end = text.find_first_of(separators);
    fields.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return fields;
    text.remove_prefix(end + 1);
  }
}

// The four hex digits after a tag such as "VID_", lower-case; empty where the field is not
// the tag and four hex digits.
std::string TaggedHex(std::string_view field, std::string_view tag) {
  if (field.size() != tag.size() + 4 || !StartsWithNoCase(field, tag)) return {};
  std::string digits(field.substr(tag.size()));
  for (char& c : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return digits;
}

// "vvvv:pppp" from a device or hardware ID that holds a VID_ field followed by a PID_ field:
// USB joins its fields with "&", the FTDI bus with "+".
std::string UsbIdIn(std::string_view id) {
  std::string vendor;
  for (std::string_view field : Split(id, "\\&+")) {
    if (!vendor.empty()) {
      const std::string product = TaggedHex(field, "PID_");
      if (!product.empty()) return vendor + ":" + product;
    }
    vendor = TaggedHex(field, "VID_");
  }
  return {};
}

// An instance ID has three parts: the bus that enumerated the device, the device's ID on that
// bus, and the instance; an ID in any other shape counts as none.
struct InstanceParts {
  std::string_view bus, device, instance;
};

InstanceParts PartsOf(std::string_view id) {
  const std::vector<std::string_view> parts = Split(id, "\\");
  if (parts.size() != 3) return {};
  return {parts[0], parts[1], parts[2]};
}

bool IsUsbInterface(std::string_view id) {
  const InstanceParts parts = PartsOf(id);
  if (!EqualNoCase(parts.bus, "USB")) return false;
  const std::vector<std::string_view> fields = Split(parts.device, "&");
  return std::any_of(fields.begin(), fields.end(),
                     [](std::string_view field) { return StartsWithNoCase(field, "MI_"); });
}

// A USB device itself: its vendor and product, and no interface number.
bool IsUsbDevice(std::string_view id) {
  const InstanceParts parts = PartsOf(id);
  return EqualNoCase(parts.bus, "USB") && !UsbIdIn(parts.device).empty() && !IsUsbInterface(id);
}

// The USB device behind the port: the port's own device, or the one above it, reached through
// the interfaces of a composite device. A hub above the device is never reached, nor the radio
// above a Bluetooth port's enumerator.
const std::string* UsbDeviceId(const PortDeviceRecord& record) {
  if (IsUsbDevice(record.instance_id)) return &record.instance_id;
  for (const std::string& ancestor : record.ancestor_ids) {
    if (IsUsbDevice(ancestor)) return &ancestor;
    if (!IsUsbInterface(ancestor)) break;
  }
  return nullptr;
}

// The system makes up an instance of its own, with "&" in it, for a device without a serial
// number.
std::string SerialOfUsbDevice(std::string_view id) {
  const std::string_view instance = PartsOf(id).instance;
  if (instance.find('&') != std::string_view::npos) return {};
  return std::string(instance);
}

// The FTDI bus names its ports "VID_0403+PID_6001+<serial number><channel letter>".
std::string SerialOfFtdiPort(std::string_view id) {
  const InstanceParts parts = PartsOf(id);
  if (!EqualNoCase(parts.bus, "FTDIBUS")) return {};
  const std::vector<std::string_view> fields = Split(parts.device, "+");
  if (fields.size() != 3 || fields[2].size() < 2) return {};
  return std::string(fields[2].substr(0, fields[2].size() - 1));
}

// The friendly name is the description with the port's name after it: "USB Serial Port (COM3)".
std::string WithoutPortName(std::string_view name, std::string_view port) {
  const std::size_t open = name.rfind(" (");
  if (open == std::string_view::npos || !name.ends_with(")")) return std::string(name);
  const std::string_view inside = name.substr(open + 2, name.size() - open - 3);
  const bool names_port =
      port.empty() ? StartsWithNoCase(inside, "COM") : EqualNoCase(inside, port);
  return std::string(names_port ? name.substr(0, open) : name);
}

}  // namespace

PortDetails DetailsFromRecord(const PortDeviceRecord& record) {
  PortDetails details;
  details.driver = record.service;
  // A placeholder in parentheses stands for no maker: "(Standard port types)".
  if (!(record.manufacturer.starts_with("(") && record.manufacturer.ends_with(")"))) {
    details.manufacturer = record.manufacturer;
  }
  details.product = !record.bus_description.empty() ? record.bus_description
                    : !record.description.empty()
                        ? record.description
                        : WithoutPortName(record.friendly_name, record.port_name);
  if (const std::string* usb_device = UsbDeviceId(record)) {
    details.usb_id = UsbIdIn(PartsOf(*usb_device).device);
    details.serial_number = SerialOfUsbDevice(*usb_device);
    return details;
  }
  details.usb_id = UsbIdIn(record.instance_id);
  for (const std::string& hardware_id : record.hardware_ids) {
    if (!details.usb_id.empty()) break;
    details.usb_id = UsbIdIn(hardware_id);
  }
  details.serial_number = SerialOfFtdiPort(record.instance_id);
  return details;
}

}  // namespace tilmo
