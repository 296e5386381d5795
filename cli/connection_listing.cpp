// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/connection_listing.h"

#include <algorithm>
#include <string>

#include "cli/causes.h"
#include "cli/escaped_text.h"
#include "cli/json_lines.h"

namespace tilmo::cli {

namespace {

// A USB device chooses its own strings: in a terminal only printable ASCII goes through, so
// that no device can move the cursor or forge a line.
std::string Printable(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c < 0x20 || c > 0x7e; }, '?');
  return text;
}

std::string KindText(ConnectionKind kind) {
  return kind == ConnectionKind::Serial ? "serial port" : "emulator pipe";
}

// "FT232R USB UART (FTDI), USB 0403:6001, serial number A10K3ZQ, driver ftdi_sio, also
// /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3ZQ-if00-port0"
std::string DetailsText(const PortDetails& details) {
  // The product leads with the manufacturer in brackets; a manufacturer without a product stands
  // alone, without brackets.
  std::string description = details.product;
  if (!details.manufacturer.empty()) {
    description = description.empty() ? details.manufacturer
                                      : description + " (" + details.manufacturer + ")";
  }
  std::string text;
  // The comma goes in only once there is text before it, so whichever part comes first starts the
  // line, and an empty description leaves no gap.
  const auto add = [&text](const std::string& part) {
    if (!part.empty()) text += (text.empty() ? "" : ", ") + part;
  };
  add(description);
  if (!details.usb_id.empty()) add("USB " + details.usb_id);
  if (!details.serial_number.empty()) add("serial number " + details.serial_number);
  if (!details.driver.empty()) add("driver " + details.driver);
  // The name that stays the same whichever ttyUSB number the adapter gets.
  if (!details.by_id.empty()) add("also " + details.by_id);
  return Printable(text);
}

// Two passes: the first finds the widest name, the second pads to it. Names are measured as
// escaped, since that is how they are printed; with raw lengths the unsigned subtraction below
// could wrap round.
void PrintLong(const std::vector<ConnectionEntry>& entries, std::ostream& out) {
  std::size_t width = 0;
  for (const ConnectionEntry& entry : entries) {
    width = std::max(width, EscapedText(entry.name).size());
  }
  // This must be the longest kind, or the padding below would wrap round. "emulator pipe" has 13
  // characters and "serial port" 11, so the latter gets 13 - 11 + 2 = 4 spaces before its details.
  const std::size_t kind_width = KindText(ConnectionKind::Pipe).size();
  for (const ConnectionEntry& entry : entries) {
    const std::string name = EscapedText(entry.name);
    std::string line = name + std::string(width - name.size() + 2, ' ');
    const std::string kind = KindText(entry.kind);
    const std::string details = DetailsText(entry.details);
    // Without details the kind is not padded, so the line has no trailing blanks.
    line +=
        details.empty() ? kind : kind + std::string(kind_width - kind.size() + 2, ' ') + details;
    out << line << '\n';
    const std::string cause = ListedCause(entry);
    // The indent is the name column plus its two spaces, which puts the cause right under the
    // kind.
    if (!cause.empty()) out << std::string(width + 2, ' ') << EscapedText(cause) << '\n';
  }
}

// "ok", or in one word why the user may not open it.
std::string AccessWord(const std::error_code& access) {
  if (!access) return "ok";
  if (access == std::errc::device_or_resource_busy) return "held";
  if (access == std::errc::connection_refused) return "left-behind";
  // Systems report missing rights as either of these two, and both give the same word. An error
  // that matches none of the tests ends as "refused".
  if (access == std::errc::permission_denied || access == std::errc::operation_not_permitted) {
    return "no-rights";
  }
  return "refused";
}

// The key is written even when there is no value, as null, so each object has the same set of
// keys.
JsonObject& TextOrNull(JsonObject& object, std::string_view name, const std::string& value) {
  return value.empty() ? object.Null(name) : object.Text(name, value);
}

void PrintJson(const std::vector<ConnectionEntry>& entries, std::ostream& out) {
  out << '[';
  // The separator goes before each object: a bare newline for the first, a comma and newline after
  // that. So no comma trails the last one, and an empty list comes out as "[]".
  const char* separator = "\n";
  for (const ConnectionEntry& entry : entries) {
    JsonObject object;
    object.Text("name", entry.name)
        .Text("kind", entry.kind == ConnectionKind::Serial ? "serial" : "pipe")
        .Text("access", AccessWord(entry.access));
    TextOrNull(object, "cause", ListedCause(entry));
    TextOrNull(object, "holder", entry.holder);
    const PortDetails& details = entry.details;
    TextOrNull(object, "driver", details.driver);
    TextOrNull(object, "manufacturer", details.manufacturer);
    TextOrNull(object, "product", details.product);
    TextOrNull(object, "usb_id", details.usb_id);
    TextOrNull(object, "serial_number", details.serial_number);
    TextOrNull(object, "by_id", details.by_id);
    out << separator << "  " << object.Line();
    separator = ",\n";
  }
  out << (entries.empty() ? "]\n" : "\n]\n");
}

}  // namespace

void PrintConnections(const std::vector<ConnectionEntry>& entries, ListFormat format,
                      std::ostream& out) {
  // There is no default, so a compiler that warns about unhandled enumerators will point here when
  // a format is added.
  switch (format) {
    case ListFormat::Names:
      for (const ConnectionEntry& entry : entries) out << EscapedText(entry.name) << '\n';
      return;
    case ListFormat::Long:
      PrintLong(entries, out);
      return;
    case ListFormat::Json:
      PrintJson(entries, out);
      return;
  }
}

}  // namespace tilmo::cli
