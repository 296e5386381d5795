// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/crc32.h"

namespace tilmo {

// Works low bit first with the reflected polynomial; the final inversion makes the CRC of empty
// input 0.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

}  // namespace tilmo
