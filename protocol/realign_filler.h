// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "protocol/flash_geometry.h"

namespace tilmo {

// What the host sends after a refusal, before the page goes again: 256 filler bytes and then,
// once the loader has stayed silent, one byte that completes a frame with them.
//
// The loader counts bytes and nothing else, so it closes its next frame wherever its count
// falls. Ahead of the host by one or two bytes (extra bytes on the line), it holds the refused
// frame's last byte or two and closes with the filler's first 256 or 255 bytes. In step, it
// closes with the filler and the completion. Behind by one or two bytes (bytes of the refused
// frame lost, the "X" a noise byte), it closes with the filler's first byte or two. The filler
// is chosen for the page so that none of these frames passes the check:
// - ahead and in step, the frame's bytes are all known: its XOR is kept far enough from zero
//   that neither one flipped bit nor one complemented byte (XOR 0xFF) makes it pass;
// - behind by one, the frame lacks one byte of the page or its checksum: the first filler byte
//   is one the frame does not hold (there is none when it holds all 256 values);
// - behind by two, it lacks two: the first two filler bytes XOR to no XOR of two of the frame's
//   bytes (a page of varied bytes covers every value, and then none is safe).
// A noise byte of unknown value in front of the filler is another matter: one value of the 256
// passes whatever the filler holds.
struct RealignFiller {
  std::array<std::uint8_t, kPageSize> bytes{};
  std::uint8_t completion = 0;
};

// For the refused frame: `page` and its `checksum`, which also goes with the page's next copy.
RealignFiller RealignFillerFor(std::span<const std::uint8_t> page, std::uint8_t checksum);

// True when a frame whose bytes XOR to `sum` fails the loader's check, and still fails with one
// of its bits flipped or one of its bytes complemented (XOR 0xFF), or both: two to six bits set.
bool FailsWhenFlipped(std::uint8_t sum);

}  // namespace tilmo
