// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/flash_geometry.h"

namespace tilmo {

// The framing of the verifying loader, for any loader that takes its pages the same way: two sync
// bytes, the page's number and the last page's (low byte first), the page, its CRC-16 over the
// numbers and the data (high byte first), and a tail of four zeros that a loader short of a few
// bytes completes its frame with.
inline constexpr std::uint8_t kFrameSyncFirst = 0xA5;
inline constexpr std::uint8_t kFrameSyncSecond = 0x5A;
inline constexpr std::size_t kFrameHeaderSize = 2 + 4;
inline constexpr std::size_t kVerifiedFrameSize = kFrameHeaderSize + kPageSize + 2 + 4;
static_assert(kVerifiedFrameSize == 268);

using VerifiedFrame = std::array<std::uint8_t, kVerifiedFrameSize>;

// Page `page` of the padded image in its frame; the tail's zeros are never written over.
void FillFrame(VerifiedFrame& frame, std::span<const std::uint8_t> padded, int page, int last);

// A refusal names the page the loader expects in two bytes, '0' + e / 32 and 0x60 + e % 32.
inline constexpr bool IsExpectedHigh(std::int32_t byte) {
  return byte >= 0x30 && byte <= 0x3F;
}
inline constexpr bool IsExpectedLow(std::int32_t byte) {
  return byte >= 0x60 && byte <= 0x7F;
}
// The page those two bytes name; -1 for bytes no refusal sends, or a page past the image.
int ExpectedPage(std::int32_t high, std::int32_t low, int pages);

}  // namespace tilmo
