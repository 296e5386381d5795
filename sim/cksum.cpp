// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/cksum.h"

#include <array>

namespace tilmo::sim {
namespace {

// Computes the POSIX checksum one byte at a time from a table built at compile time, then feeds in
// the length and complements the result.
constexpr std::array<std::uint32_t, 256> MakeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t crc = i << 24;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    table[i] = crc;
  }
  return table;
}

constexpr auto kTable = MakeTable();

std::uint32_t Step(std::uint32_t crc, std::uint8_t byte) {
  return (crc << 8) ^ kTable[((crc >> 24) ^ byte) & 0xFF];
}

}  // namespace

std::uint32_t PosixCksum(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0;
  for (const std::uint8_t byte : bytes) crc = Step(crc, byte);
  // The length follows, least significant byte first, as few bytes as it needs.
  for (std::uint64_t length = bytes.size(); length != 0; length >>= 8) {
    // 300 bytes (0x12C) add 0x2C and then 0x01. Empty input adds nothing, so its checksum is ~0,
    // 0xFFFFFFFF.
    crc = Step(crc, static_cast<std::uint8_t>(length));
  }
  return ~crc;
}

}  // namespace tilmo::sim
