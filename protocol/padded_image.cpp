// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/padded_image.h"

#include <algorithm>

#include "protocol/flash_geometry.h"

namespace tilmo {

// Copies an image into a zeroed buffer rounded up to whole pages, then hands out single pages as
// views that live only as long as that buffer.
TAB PadToPages(std::span<const std::uint8_t> image) {
  TAB padded(PagesFor(image.size()) * kPageSize, 0x00);
  std::copy(image.begin(), image.end(), padded.begin());
  return padded;
}

std::span<const std::uint8_t> PageOf(std::span<const std::uint8_t> padded, int page) {
  return padded.subspan(static_cast<std::size_t>(page) * kPageSize, kPageSize);
}

}  // namespace tilmo
