// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tilmo::test {

// Image bytes that differ from page to page and block to block, and that leave some byte values
// out of every page, as most pages do, so that a probe byte for a full image's last page exists.
inline std::vector<std::uint8_t> SampleImage(std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i) {
    bytes[i] = static_cast<std::uint8_t>((i % 251) * 7 + i / 4096);
  }
  return bytes;
}

}  // namespace tilmo::test
