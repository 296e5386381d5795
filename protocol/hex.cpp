// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/hex.h"

#include <array>
#include <cstdio>

namespace tilmo {

std::string HexDigits(std::uint32_t value, int digits) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%0*X", digits, static_cast<unsigned>(value));
  return text.data();
}

std::optional<std::uint32_t> ParseHexDigits(std::string_view digits) {
  std::uint32_t value = 0;
  for (const char digit : digits) {
    int nibble = -1;
    if (digit >= '0' && digit <= '9') nibble = digit - '0';
    if (digit >= 'A' && digit <= 'F') nibble = digit - 'A' + 10;
    if (nibble < 0) return std::nullopt;
    value = (value << 4) | static_cast<std::uint32_t>(nibble);
  }
  return value;
}

}  // namespace tilmo
