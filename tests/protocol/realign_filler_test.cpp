// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/realign_filler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "protocol/classic_pages.h"

namespace tilmo {
namespace {

// Pages the filler must hold against: random ones (1 in 256 ends in a byte equal to its
// checksum) and pages of one repeated byte, the zero page among them.
std::vector<std::vector<std::uint8_t>> Pages() {
  std::vector<std::vector<std::uint8_t>> pages;
  std::mt19937 random(29);
  for (int n = 0; n < 2000; ++n) {
    std::vector<std::uint8_t> page(256);
    for (std::uint8_t& byte : page) byte = static_cast<std::uint8_t>(random());
    pages.push_back(page);
  }
  for (int value = 0; value < 256; ++value) {
    pages.emplace_back(256, static_cast<std::uint8_t>(value));
  }
  // A page whose last byte equals its checksum, made so.
  std::vector<std::uint8_t> equal(256, 0x11);
  equal[0] = 0x22;
  equal[1] = 0x22;
  pages.push_back(equal);
  return pages;
}

// The loader's frame when its count stands `offset` bytes from the host's after the refused
// frame: ahead, it holds that frame's last bytes; behind, it lost as many filler bytes. The
// host sends the filler, then (after the loader's silence) the completion byte. Nothing when
// those bytes leave the frame short: the loader answers nothing, and the host stops.
std::optional<std::vector<std::uint8_t>> ClosedFrame(int offset,
                                                     const std::vector<std::uint8_t>& refused,
                                                     const RealignFiller& filler) {
  std::vector<std::uint8_t> line;
  if (offset > 0) line.assign(refused.end() - offset, refused.end());
  const std::size_t lost = offset < 0 ? static_cast<std::size_t>(-offset) : 0;
  line.insert(line.end(), filler.bytes.begin() + static_cast<std::ptrdiff_t>(lost),
              filler.bytes.end());
  line.push_back(filler.completion);
  if (line.size() < 257) return std::nullopt;
  line.resize(257);
  return line;
}

TEST(RealignFiller, NoFrameTheLoaderCanCloseWithItPasses) {
  for (const std::vector<std::uint8_t>& page : Pages()) {
    std::vector<std::uint8_t> refused = page;
    const std::uint8_t checksum = PageChecksum(page);
    refused.push_back(checksum);
    const RealignFiller filler = RealignFillerFor(page.back(), checksum, checksum);
    for (const int offset : {-2, -1, 0, 1, 2}) {
      SCOPED_TRACE("offset " + std::to_string(offset) + ", page ending " +
                   std::to_string(page.back()) + ", checksum " + std::to_string(checksum));
      const std::optional<std::vector<std::uint8_t>> frame = ClosedFrame(offset, refused, filler);
      if (offset < 0) {
        EXPECT_FALSE(frame.has_value()) << "a loader behind answers nothing";
        continue;
      }
      ASSERT_TRUE(frame.has_value());
      EXPECT_TRUE(FailsWhenFlipped(PageChecksum(*frame)))
          << "the frame passes, or does with one bit flipped or a byte complemented";
    }
    // A loader that kept the completion byte ahead of the page's next copy refuses that too.
    EXPECT_TRUE(FailsWhenFlipped(filler.completion ^ checksum));
  }
}

TEST(RealignFiller, OneUnknownByteAheadOfItCanPass) {
  // A noise byte in front of the filler closes [noise, filler]: one value of the 256 passes,
  // whatever the filler holds. The stream stops at the last page of a full image for that.
  const RealignFiller filler = RealignFillerFor(0x00, 0x00, 0x00);
  int passing = 0;
  for (int noise = 0; noise < 256; ++noise) {
    std::uint8_t sum = static_cast<std::uint8_t>(noise);
    for (const std::uint8_t byte : filler.bytes) sum ^= byte;
    if (sum == 0) ++passing;
  }
  EXPECT_EQ(passing, 1);
}

TEST(FailsWhenFlipped, NeedsTwoToSixBits) {
  const struct {
    std::uint8_t sum;
    bool fails;
  } cases[] = {{0x00, false}, {0x01, false}, {0x80, false}, {0x03, true},
               {0x3F, true},  {0x7F, false}, {0xFF, false}};
  for (const auto& c : cases) EXPECT_EQ(FailsWhenFlipped(c.sum), c.fails) << int{c.sum};
}

}  // namespace
}  // namespace tilmo
