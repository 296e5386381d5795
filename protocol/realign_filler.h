// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>

#include "protocol/flash_geometry.h"

namespace tilmo {

// What the host sends after a refusal, before the page goes again: 256 filler bytes and then,
// once the loader has stayed silent, one byte that completes a frame with them.
//
// The loader counts bytes and nothing else, so it closes its next frame wherever its count
// falls: two bytes ahead of the host (it holds the last two bytes the host sent), one ahead
// (the last byte), in step (the filler and the completion), or behind after bytes were lost
// (then the filler and the completion leave it short, and it answers nothing). Each frame it
// can close holds only the filler and those known bytes, so the filler is chosen for them: the
// XOR of every such frame is far enough from zero that neither one flipped bit nor one byte
// turned into its complement can make it pass. A noise byte of unknown value in front of the filler
// is another matter: one value of the 256 passes whatever the filler holds.
struct RealignFiller {
  std::array<std::uint8_t, kPageSize> bytes{};
  std::uint8_t completion = 0;
};

// `before_last` and `last`: the last two bytes the host sent (a page's last byte and its
// checksum, or a probe byte after them). `checksum`: that of the page that goes again, which a
// loader holding the completion byte would take behind it.
RealignFiller RealignFillerFor(std::uint8_t before_last, std::uint8_t last, std::uint8_t checksum);

// True when a frame whose bytes XOR to `sum` fails the loader's check, and still fails with one
// of its bits flipped or one of its bytes complemented (XOR 0xFF), or both: two to six bits set.
bool FailsWhenFlipped(std::uint8_t sum);

}  // namespace tilmo
