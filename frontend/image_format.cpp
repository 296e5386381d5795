// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/image_format.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace tilmo {

namespace {

// How much of the file decides: a raw image has code and data in its first few KiB.
constexpr std::size_t kLooked = 4096;

std::string_view FirstLine(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return {};
  text.remove_prefix(start);
  return text.substr(0, text.find_first_of("\r\n"));
}

bool AllHex(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// The length of a UTF-8 sequence that starts at `at`, or 0 where none does.
std::size_t Utf8Length(std::span<const std::uint8_t> bytes, std::size_t at) {
  const std::uint8_t lead = bytes[at];
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  // A sequence cut off by the end of what was looked at still counts.
  for (std::size_t i = 1; i < length && at + i < bytes.size(); ++i) {
    if ((bytes[at + i] & 0xC0) != 0x80) return 0;
  }
  return length;
}

// Printable ASCII, blanks and line ends, and UTF-8; a raw image has bytes outside all of these
// (zeros, a vector table's addresses) within its first KiB.
bool IsText(std::span<const std::uint8_t> bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::uint8_t byte = bytes[at];
    if (byte == '\t' || byte == '\n' || byte == '\r' || (byte >= 0x20 && byte < 0x7F)) {
      ++at;
    } else if (const std::size_t length = Utf8Length(bytes, at); length != 0) {
      at += length;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<ForeignFormat> ForeignFormatOf(std::span<const std::uint8_t> bytes,
                                             const std::string& file) {
  bytes = bytes.first(std::min(bytes.size(), kLooked));
  const auto objcopy = [&file](const std::string& input) {
    return "make a raw image with \"objcopy " + input + "-O binary " + file + " os.bin\"";
  };
  if (bytes.size() >= 4 && bytes[0] == 0x7F && bytes[1] == 'E' && bytes[2] == 'L' &&
      bytes[3] == 'F') {
    return ForeignFormat{"an ELF executable", objcopy("")};
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::string_view line = FirstLine(text);
  // A record line: ":" and at least a length, an address and a type, in hex digits.
  if (line.size() >= 11 && line[0] == ':' && AllHex(line.substr(1))) {
    return ForeignFormat{"an Intel HEX file", objcopy("-I ihex ")};
  }
  if (line.size() >= 10 && line[0] == 'S' && line[1] >= '0' && line[1] <= '9' &&
      AllHex(line.substr(2))) {
    return ForeignFormat{"a file of Motorola S-records", objcopy("-I srec ")};
  }
  if (IsText(bytes)) {
    return ForeignFormat{"a text file",
                         "name the binary the build made (objcopy -O binary makes one from an ELF "
                         "file)"};
  }
  return std::nullopt;
}

}  // namespace tilmo
