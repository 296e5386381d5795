// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/last_page_probe.h"

#include <array>

namespace tilmo {

namespace {

using ByteSet = std::array<bool, 256>;

// Bytes above the ASCII range first, the monitor's sync byte and command end last: should the
// calculator already run its new system, or be back in its boot monitor, such a byte is the
// least likely to read as a command.
std::optional<std::uint8_t> PreferredOutside(const ByteSet& excluded) {
  const auto free = [&excluded](int value) { return !excluded[static_cast<std::size_t>(value)]; };
  for (int value = 0xFF; value >= 0; --value) {
    if (value != '#' && value != 0x80 && free(value)) return static_cast<std::uint8_t>(value);
  }
  for (const int value : {static_cast<int>('#'), 0x80}) {
    if (free(value)) return static_cast<std::uint8_t>(value);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint8_t> ProbeByteFor(std::span<const std::uint8_t> page,
                                         std::uint8_t checksum) {
  ByteSet used{};
  for (const std::uint8_t byte : page) used[byte] = true;
  used[checksum] = true;
  return PreferredOutside(used);
}

std::optional<std::uint8_t> SecondProbeByteFor(std::span<const std::uint8_t> page,
                                               std::uint8_t checksum, std::uint8_t first) {
  std::array<int, 256> count{};
  for (const std::uint8_t byte : page) ++count[byte];
  ++count[checksum];
  // The XORs of two bytes at different places: two equal values count only when the frame
  // holds that value twice.
  ByteSet pair_xor{};
  for (int a = 0; a < 256; ++a) {
    if (count[static_cast<std::size_t>(a)] == 0) continue;
    if (count[static_cast<std::size_t>(a)] > 1) pair_xor[0] = true;
    for (int b = a + 1; b < 256; ++b) {
      if (count[static_cast<std::size_t>(b)] > 0) pair_xor[static_cast<std::size_t>(a ^ b)] = true;
    }
  }
  ByteSet matching{};
  for (int value = 0; value < 256; ++value) {
    if (pair_xor[static_cast<std::size_t>(value)])
      matching[static_cast<std::size_t>(value ^ first)] = true;
  }
  return PreferredOutside(matching);
}

}  // namespace tilmo
