// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/hex.h"

#include <array>
#include <cstdio>

namespace tilmo {

std::string HexDigits(std::uint32_t value, int digits) {
  std::array<char, 16> text{};
  // The width is a minimum: 0x123 with two digits gives "123", and 0x5 gives "05".
  std::snprintf(text.data(), text.size(), "%0*X", digits, static_cast<unsigned>(value));
  return text.data();
}

}  // namespace tilmo
