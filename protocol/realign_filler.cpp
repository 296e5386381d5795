// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/realign_filler.h"

#include <bit>
#include <optional>

#include "protocol/last_page_probe.h"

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

RealignFiller RealignFillerFor(std::span<const std::uint8_t> page, std::uint8_t checksum) {
  RealignFiller filler;
  // The first two bytes close the frames of a loader behind: the bytes that complete a frame
  // that lost one or two bytes with a checksum that cannot match, as after the last page.
  const std::uint8_t first = ProbeByteFor(page, checksum).value_or(0x00);
  const std::uint8_t second = SecondProbeByteFor(page, checksum, first).value_or(0x00);
  // Zeros between, and the last two bytes carry the known frames' sums: the filler up to its
  // last byte XORs to `start ^ a`, the whole filler to `start ^ a ^ b`.
  const auto start = static_cast<std::uint8_t>(first ^ second);
  const std::uint8_t last_data = page.back();
  const std::uint8_t a = FirstFitting(0xA5, [&](std::uint8_t value) {
    return FailsWhenFlipped(last_data ^ checksum ^ start ^ value);  // two bytes ahead
  });
  const std::uint8_t b = FirstFitting(0x5A, [&](std::uint8_t value) {
    return FailsWhenFlipped(checksum ^ start ^ a ^ value);  // one byte ahead
  });
  filler.bytes[0] = first;
  filler.bytes[1] = second;
  filler.bytes[kPageSize - 2] = a;
  filler.bytes[kPageSize - 1] = b;
  filler.completion = FirstFitting(0x33, [&](std::uint8_t value) {
    // In step, and a loader that kept the completion ahead of the page's next copy.
    return FailsWhenFlipped(start ^ a ^ b ^ value) && FailsWhenFlipped(value ^ checksum);
  });
  return filler;
}

}  // namespace tilmo
