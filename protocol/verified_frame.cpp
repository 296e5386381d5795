// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/verified_frame.h"

#include <algorithm>

#include "protocol/crc16.h"

namespace tilmo {

// Builds a page's frame in place, leaving the last four bytes as the caller had them, and decodes
// the two-byte page number of a refusal.
void FillFrame(VerifiedFrame& frame, std::span<const std::uint8_t> padded, int page, int last) {
  frame[0] = kFrameSyncFirst;
  frame[1] = kFrameSyncSecond;
  frame[2] = static_cast<std::uint8_t>(page & 0xFF);
  frame[3] = static_cast<std::uint8_t>(page >> 8);
  frame[4] = static_cast<std::uint8_t>(last & 0xFF);
  frame[5] = static_cast<std::uint8_t>(last >> 8);
  const auto data = padded.subspan(static_cast<std::size_t>(page) * kPageSize, kPageSize);
  std::copy(data.begin(), data.end(), frame.begin() + kFrameHeaderSize);
  // The CRC covers the page numbers and the data, not the sync.
  const std::uint16_t crc = Crc16Xmodem(std::span(frame).subspan(2, 4 + kPageSize));
  frame[kFrameHeaderSize + kPageSize] = static_cast<std::uint8_t>(crc >> 8);
  frame[kFrameHeaderSize + kPageSize + 1] = static_cast<std::uint8_t>(crc & 0xFF);
}

int ExpectedPage(std::int32_t high, std::int32_t low, int pages) {
  if (!IsExpectedHigh(high) || !IsExpectedLow(low)) return -1;
  // The second byte gives the low five bits and the first the rest: 0x39 and 0x6C give 9 * 32 + 12
  // = 300. The accepted ranges span 0 to 511.
  const int page = ((high - 0x30) << 5) | (low - 0x60);
  return page < pages ? page : -1;
}

}  // namespace tilmo
