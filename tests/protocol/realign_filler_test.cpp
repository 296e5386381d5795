// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/realign_filler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "protocol/classic_pages.h"

namespace tilmo {
namespace {

struct Page {
  std::string kind;
  std::vector<std::uint8_t> bytes;
};

// Pages the filler must hold against: random ones (1 in 256 ends in a byte equal to its
// checksum), pages of one repeated byte (the zero page among them), one whose last byte is made
// equal to its checksum, and pages of a few values.
std::vector<Page> Pages() {
  std::vector<Page> pages;
  std::mt19937 random(29);
  for (int n = 0; n < 300; ++n) {
    std::vector<std::uint8_t> page(256);
    for (std::uint8_t& byte : page) byte = static_cast<std::uint8_t>(random());
    pages.push_back({"random", page});
  }
  for (int value = 0; value < 256; ++value) {
    pages.push_back({"repeated", std::vector<std::uint8_t>(256, static_cast<std::uint8_t>(value))});
  }
  std::vector<std::uint8_t> equal(256, 0x11);
  equal[0] = 0x22;
  equal[1] = 0x22;
  pages.push_back({"last byte equal to the checksum", equal});
  for (int n = 0; n < 50; ++n) {
    std::vector<std::uint8_t> page(256, 0x00);
    for (int i = 0; i < 6; ++i) page[random() % 256] = static_cast<std::uint8_t>(random());
    pages.push_back({"a few values", page});
  }
  return pages;
}

std::uint8_t Xor(const std::vector<std::uint8_t>& bytes) {
  std::uint8_t sum = 0;
  for (const std::uint8_t byte : bytes) sum ^= byte;
  return sum;
}

// The XORs of the frames a loader closes with the filler when its count stands `offset` bytes
// from the host's after the refused frame (ahead: it holds that frame's last bytes; behind: it
// lost as many of that frame's bytes, at any places, and the "X" was noise). The host sends the
// filler and, after the loader's silence, the completion byte.
std::vector<std::uint8_t> ClosedFrameSums(int offset, const std::vector<std::uint8_t>& refused,
                                          const RealignFiller& filler) {
  std::vector<std::uint8_t> line(filler.bytes.begin(), filler.bytes.end());
  line.push_back(filler.completion);
  if (offset >= 0) {
    std::vector<std::uint8_t> frame(refused.end() - offset, refused.end());
    frame.insert(frame.end(), line.begin(), line.begin() + (257 - offset));
    return {Xor(frame)};
  }
  // The frame is the refused one without the lost bytes, then the filler's first bytes.
  const std::size_t lost = static_cast<std::size_t>(-offset);
  const std::uint8_t whole = Xor(refused);
  const std::uint8_t added = Xor({line.begin(), line.begin() + static_cast<std::ptrdiff_t>(lost)});
  std::vector<std::uint8_t> sums;
  for (std::size_t i = 0; i < refused.size(); ++i) {
    if (lost == 1) sums.push_back(whole ^ refused[i] ^ added);
    for (std::size_t j = i + 1; lost == 2 && j < refused.size(); ++j) {
      sums.push_back(whole ^ refused[i] ^ refused[j] ^ added);
    }
  }
  return sums;
}

TEST(RealignFiller, NoFrameTheLoaderCanCloseWithItPasses) {
  for (const Page& page : Pages()) {
    std::vector<std::uint8_t> refused = page.bytes;
    const std::uint8_t checksum = PageChecksum(page.bytes);
    refused.push_back(checksum);
    const RealignFiller filler = RealignFillerFor(page.bytes, checksum);
    const struct {
      int offset;
      bool safe;  // no frame may pass; otherwise the page leaves no byte that could be safe
    } cases[] = {
        {2, true},
        {1, true},
        {0, true},
        {-1, true},
        // Two unknown bytes of a page of varied bytes XOR to every value.
        {-2, page.kind != "random"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(page.kind + ", offset " + std::to_string(c.offset));
      int passing = 0;
      for (const std::uint8_t sum : ClosedFrameSums(c.offset, refused, filler)) {
        // Where every byte of the frame is known, a bit flipped or a byte complemented in it
        // must not make it pass either.
        if (c.offset >= 0) {
          EXPECT_TRUE(FailsWhenFlipped(sum)) << int{sum};
        }
        if (sum == 0) ++passing;
      }
      if (c.safe) {
        EXPECT_EQ(passing, 0);
      }
    }
    // A loader that kept the completion byte ahead of the page's next copy refuses that too.
    EXPECT_TRUE(FailsWhenFlipped(filler.completion ^ checksum));
  }
}

TEST(RealignFiller, OneUnknownByteAheadOfItCanPass) {
  // A noise byte in front of the filler closes [noise, filler]: one value of the 256 passes,
  // whatever the filler holds. The stream stops at the last page of a full image for that.
  const std::vector<std::uint8_t> zeros(256, 0x00);
  const RealignFiller filler = RealignFillerFor(zeros, 0x00);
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
