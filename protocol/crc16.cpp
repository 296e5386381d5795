// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/crc16.h"

namespace tilmo {

// Feeds each byte in at the top and shifts left: a lone 0x01 reaches 0x8000 after seven shifts,
// and the eighth gives 0x1021.
std::uint16_t Crc16Xmodem(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0;
  for (const std::uint8_t byte : bytes) {
    crc ^= static_cast<std::uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit) {
      const bool carry = (crc & 0x8000) != 0;
      crc = static_cast<std::uint16_t>(crc << 1);
      if (carry) crc ^= 0x1021;
    }
  }
  return crc;
}

}  // namespace tilmo
