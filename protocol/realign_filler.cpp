// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/realign_filler.h"

#include <bit>

namespace tilmo {

namespace {

// The first value from `start` on (wrapping) that `fits`; each rule below rules out 18 values,
// so one is always found.
template <typename Fits>
std::uint8_t FirstFitting(std::uint8_t start, Fits fits) {
  for (int step = 0; step < 256; ++step) {
    const auto value = static_cast<std::uint8_t>(start + step);
    if (fits(value)) return value;
  }
  return start;
}

}  // namespace

bool FailsWhenFlipped(std::uint8_t sum) {
  const int bits = std::popcount(static_cast<unsigned>(sum));
  return bits >= 2 && bits <= 6;
}

RealignFiller RealignFillerFor(std::uint8_t before_last, std::uint8_t last, std::uint8_t checksum) {
  // Zeros, and the last two bytes carry the frames' sums: the filler up to its last byte XORs
  // to `a`, the whole filler to a ^ b.
  RealignFiller filler;
  const std::uint8_t a = FirstFitting(0xA5, [&](std::uint8_t value) {
    return FailsWhenFlipped(before_last ^ last ^ value);  // two bytes ahead
  });
  const std::uint8_t b = FirstFitting(0x5A, [&](std::uint8_t value) {
    return FailsWhenFlipped(last ^ a ^ value);  // one byte ahead
  });
  filler.bytes[kPageSize - 2] = a;
  filler.bytes[kPageSize - 1] = b;
  filler.completion = FirstFitting(0x33, [&](std::uint8_t value) {
    // In step, and a loader that kept the completion ahead of the page's next copy.
    return FailsWhenFlipped(a ^ b ^ value) && FailsWhenFlipped(value ^ checksum);
  });
  return filler;
}

}  // namespace tilmo
