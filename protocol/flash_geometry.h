// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

namespace tilmo {

// The calculator's flash as the loaders write it and the boot monitor reads it: page k at
// kFlashBase + kPageSize k. The loaders program exactly kFlashPages pages, then set the boot bit
// and reset; an image holds at most that many.
inline constexpr std::uint32_t kFlashBase = 0x00100000;
inline constexpr std::size_t kPageSize = 256;
inline constexpr int kFlashPages = 512;
inline constexpr std::size_t kImageLimit = kPageSize * kFlashPages;

// Pages an image of `bytes` bytes takes, the last one filled up.
inline constexpr std::size_t PagesFor(std::size_t bytes) {
  return (bytes + kPageSize - 1) / kPageSize;
}

// Whether an image of `bytes` bytes fits the flash: the one limit of every check.
inline constexpr bool FitsFlash(std::uintmax_t bytes) {
  return bytes <= kImageLimit;
}

}  // namespace tilmo
