// SPDX-License-Identifier: GPL-2.0-or-later
// What the list shows about a COM port's device, read from what the device manager recorded
// for real devices of the common kinds.
#include "channel/win32/port_device_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/win32/port_devices.h"

namespace tilmo {
namespace {

// Pairs one recorded device with the details that DetailsFromRecord must draw from it. The table
// is run through that function field by field, and a second test checks the records of the running
// system, whose content is not known beforehand. There only the form of the port names and their
// being distinct can be tested.
struct Case {
  const char* what;
  // Filled by position: the port's name, the device's own ID, the IDs of the devices above it with
  // the nearest first, its hardware IDs, the driver, the maker, and then three names for the
  // device. The order matters, since most of these are plain strings and a swap would still
  // compile.
  PortDeviceRecord record;
  // Also filled by position: driver, maker, product, USB ID, serial number. Fields left out stay
  // empty, as in the last case, where nothing but the port's name is recorded.
  PortDetails details;
};

// The table is built on the first call and lives until the process ends, so the returned reference
// stays valid. Each case stands for one rule. A new kind of device belongs here with its IDs as
// recorded, because upper and lower case and the separators ('&' for USB, '+' for FTDIBUS) are
// part of what is tested.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"an FTDI converter: the serial number from the USB device above its port",
       {"COM3",
        "FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000",
        {"USB\\VID_0403&PID_6001\\A50285BI", "USB\\ROOT_HUB30\\4&2A4D2F6&0&0"},
        {"FTDIBUS\\COMPORT&VID_0403&PID_6001"},
        "FTSER2K",
        "FTDI",
        "FT232R USB UART",
        "USB Serial Port",
        "USB Serial Port (COM3)"},
       {"FTSER2K", "FTDI", "FT232R USB UART", "0403:6001", "A50285BI"}},
      {"an FTDI port alone: the bus's name without its channel letter",
       {"COM3",
        "FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000",
        {},
        {"FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000"},
        "FTSER2K",
        "FTDI",
        "",
        "USB Serial Port",
        ""},
       {"FTSER2K", "FTDI", "USB Serial Port", "0403:6001", "A50285BI"}},
      {"a two-channel FTDI chip: through the interface up to the device",
       {"COM8",
        "FTDIBUS\\VID_0403+PID_6010+FT4ZQ2X9B\\0000",
        {"USB\\VID_0403&PID_6010&MI_01\\6&1F2E3D4C&0&0001", "USB\\VID_0403&PID_6010\\FT4ZQ2X9",
         "USB\\ROOT_HUB30\\4&2A4D2F6&0&0"},
        {"FTDIBUS\\COMPORT&VID_0403&PID_6010"},
        "FTSER2K",
        "FTDI",
        "",
        "USB Serial Port",
        "USB Serial Port (COM8)"},
       {"FTSER2K", "FTDI", "USB Serial Port", "0403:6010", "FT4ZQ2X9"}},
      {"a CDC device: the port is the USB device",
       {"COM4",
        "USB\\VID_2341&PID_0043\\85736323838351F0A1B1",
        {"USB\\ROOT_HUB30\\4&2A4D2F6&0&0"},
        {"USB\\VID_2341&PID_0043&REV_0001", "USB\\VID_2341&PID_0043"},
        "usbser",
        "Arduino LLC (www.arduino.cc)",
        "Arduino Uno",
        "Arduino Uno",
        "Arduino Uno (COM4)"},
       {"usbser", "Arduino LLC (www.arduino.cc)", "Arduino Uno", "2341:0043",
        "85736323838351F0A1B1"}},
      {"one interface of a composite device: the serial number is the device's",
       {"COM5",
        "USB\\VID_2E8A&PID_000A&MI_00\\7&3A1B2C3D&0&0000",
        {"USB\\VID_2E8A&PID_000A\\E6614103E7452D2F", "USB\\ROOT_HUB30\\4&2A4D2F6&0&0"},
        {"USB\\VID_2E8A&PID_000A&REV_0100&MI_00", "USB\\VID_2E8A&PID_000A&MI_00"},
        "usbser",
        "Microsoft",
        "Board CDC",
        "USB Serial Device",
        "USB Serial Device (COM5)"},
       {"usbser", "Microsoft", "Board CDC", "2e8a:000a", "E6614103E7452D2F"}},
      {"a composite device without a serial number: the system's made-up instance is none",
       {"COM6",
        "USB\\VID_2341&PID_8036&MI_00\\6&2B7B9F0&0&0000",
        {"USB\\VID_2341&PID_8036\\5&1C2E4A&0&3"},
        {"USB\\VID_2341&PID_8036&REV_0100&MI_00"},
        "usbser",
        "",
        "",
        "",
        "USB Serial Device (COM6)"},
       {"usbser", "", "USB Serial Device", "2341:8036", ""}},
      {"a converter without a serial number, in lower-case hex",
       {"COM7",
        "USB\\VID_067b&PID_2303\\5&21D5B5C&0&1",
        {"USB\\ROOT_HUB\\4&1B2C3D&0"},
        {"USB\\VID_067b&PID_2303&REV_0300"},
        "Ser2pl",
        "Prolific",
        "",
        "Prolific USB-to-Serial Comm Port",
        "Prolific USB-to-Serial Comm Port (COM7)"},
       {"Ser2pl", "Prolific", "Prolific USB-to-Serial Comm Port", "067b:2303", ""}},
      {"a built-in port: no USB device, no maker but the placeholder",
       {"COM1",
        "ACPI\\PNP0501\\1",
        {"ACPI\\PNP0A08\\0", "ACPI_HAL\\PNP0C08\\0"},
        {"ACPI\\PNP0501", "*PNP0501"},
        "Serial",
        "(Standard port types)",
        "",
        "Communications Port",
        "Communications Port (COM1)"},
       {"Serial", "", "Communications Port", "", ""}},
      {"a Bluetooth link: the radio above its enumerator is not the port's device",
       {"COM9",
        "BTHENUM\\{00001101-0000-1000-8000-00805F9B34FB}_LOCALMFG&0000\\7&1D80ECD3&0&000000000000_"
        "00000000",
        {"BTH\\MS_BTHBRB\\6&2F1E3D&0&1", "USB\\VID_8087&PID_0A2B\\5&3C4D&0&7"},
        {"BTHENUM\\{00001101-0000-1000-8000-00805f9b34fb}_LOCALMFG&0000"},
        "BTHMODEM",
        "Microsoft",
        "",
        "",
        "Standard Serial over Bluetooth link (COM9)"},
       {"BTHMODEM", "Microsoft", "Standard Serial over Bluetooth link", "", ""}},
      {"a bridge recorded in lower case, with a short serial number",
       {"COM10",
        "usb\\vid_10c4&pid_ea60\\0001",
        {},
        {},
        "silabser",
        "Silicon Labs",
        "CP2102 USB to UART Bridge Controller",
        "Silicon Labs CP210x USB to UART Bridge",
        "Silicon Labs CP210x USB to UART Bridge (COM10)"},
       {"silabser", "Silicon Labs", "CP2102 USB to UART Bridge Controller", "10c4:ea60", "0001"}},
      {"IDs in no known shape give no USB ID and no serial number",
       {"COM11",
        "USB\\VID_12&PID_34\\X1",
        {"USB\\VID_12G4&PID_0043\\X2"},
        {"USB\\PID_6001&VID_0403", "VID_0403"},
        "",
        "",
        "",
        "",
        "Link (to the lab)"},
       {"", "", "Link (to the lab)", "", ""}},
      {"nothing recorded", {"COM2"}, {}},
  };
  return cases;
}

TEST(PortDeviceRecord, TheDetailsOfRecordedDevices) {
  for (const Case& c : Cases()) {
    // The function works from the record alone, so the cases need no device and give the same
    // result on every machine.
    const PortDetails details = DetailsFromRecord(c.record);
    EXPECT_EQ(details.driver, c.details.driver) << c.what;
    // The maker is passed on as recorded, except that the placeholder "(Standard port types)" of
    // the built-in port counts as no maker.
    EXPECT_EQ(details.manufacturer, c.details.manufacturer) << c.what;
    // The first of the three names that is not empty wins. From the last one the port's own suffix
    // is cut: "USB Serial Device (COM6)" gives "USB Serial Device", while "Link (to the lab)"
    // keeps its brackets because they do not hold the port's name.
    EXPECT_EQ(details.product, c.details.product) << c.what;
    // Vendor and product come out as four hex digits each in lower case, so VID_2E8A with PID_000A
    // gives "2e8a:000a". VID_12 is too short and VID_12G4 is not hex, so neither gives an ID. The
    // USB radio above the Bluetooth link is not taken for the port's device either.
    EXPECT_EQ(details.usb_id, c.details.usb_id) << c.what;
    // A last ID part with '&' in it, such as "5&1C2E4A&0&3", is made up by the system and gives no
    // serial number. For an interface (MI_00) the number comes from the device above it. With no
    // USB device recorded above an FTDI port, the bus's "A50285BIA" loses its last letter and
    // gives "A50285BI".
    EXPECT_EQ(details.serial_number, c.details.serial_number) << c.what;
  }
}

// Whatever this system's device manager has (Wine has none of its ports there), each record
// names a COM port once.
TEST(PortDeviceRecord, TheSystemsRecordsNameEachComPortOnce) {
  // An empty list passes too, since neither loop then has anything to check.
  const std::vector<PortDeviceRecord> records = ReadPortDevices();
  std::vector<std::string> names;
  for (const PortDeviceRecord& record : records) {
    EXPECT_TRUE(record.port_name.starts_with("COM")) << record.port_name;
    // The name is compared with the earlier ones before it is added itself, otherwise every record
    // would clash with its own name.
    for (const std::string& name : names) EXPECT_NE(name, record.port_name);
    names.push_back(record.port_name);
  }
}

}  // namespace
}  // namespace tilmo
