// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/port_filter.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tilmo::cli {

namespace {

// The kernel's drivers of USB serial adapters, for a port whose USB device sysfs did not show.
constexpr std::array<std::string_view, 12> kUsbSerialDrivers = {
    "cdc_acm",           "ch341",  "ch341-uart", "cp210x",  "ftdi_sio", "pl2303", "usbserial",
    "usb_serial_simple", "f81232", "mct_u232",   "ark3116", "oti6858"};

// Changes ASCII letters only, whatever the locale; other characters pass through.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// With both ends given, std::equal also fails on differing lengths, so a mere prefix does not
// match.
bool EqualNoCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return Lower(x) == Lower(y); });
}

}  // namespace

// The driver's name is the last resort, compared exactly. An entry that passes none of the three
// tests counts as built in, and ChoosePort lists it last.
bool MayBeCalculator(const ConnectionEntry& entry) {
  if (entry.kind == ConnectionKind::Pipe) return true;
  if (!entry.details.usb_id.empty()) return true;
  return std::find(kUsbSerialDrivers.begin(), kUsbSerialDrivers.end(), entry.details.driver) !=
         kUsbSerialDrivers.end();
}

bool MatchesPort(const ConnectionEntry& entry, const std::string& match) {
  // Without this, an empty `match` would equal the empty serial number of an entry that has none.
  if (match.empty()) return false;
  const PortDetails& details = entry.details;
  return (!details.usb_id.empty() && EqualNoCase(details.usb_id, match)) ||
         details.serial_number == match;
}

std::vector<ConnectionEntry> Matching(std::vector<ConnectionEntry> entries,
                                      const std::string& match) {
  // Here empty means no filter. MatchesPort turns down an empty `match`, so going on would erase
  // every entry.
  if (match.empty()) return entries;
  std::erase_if(entries,
                [&match](const ConnectionEntry& entry) { return !MatchesPort(entry, match); });
  return entries;
}

}  // namespace tilmo::cli
