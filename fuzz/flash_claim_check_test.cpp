// SPDX-License-Identifier: GPL-2.0-or-later
// The flash check that the host download fuzz target trusts: the calculator behind the line is
// given a host's bytes, and a success is judged by its flash. A correct stream passes, each way
// the flash can be wrong is caught, and exactly the line's known limits are excused.
#include "fuzz/flash_claim_check.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string_view>

#include "fuzz/device_far_end.h"

namespace tilmo::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = LineFault::Kind;
constexpr std::size_t kFrame = PageLoaderModel::kFrameBytes;

// An image whose pages all have different checksums, so that a shifted page shows.
Bytes Image(int pages) {
  Bytes image(static_cast<std::size_t>(pages) * 256);
  for (std::size_t i = 0; i < image.size(); ++i) {
    image[i] = static_cast<std::uint8_t>(i * 13 + i / 256 * 7 + (i % 256 == 255 ? i / 256 : 0));
  }
  return image;
}

// The host's bytes: the go command, then frames of these pages of the image in turn, and single
// bytes (probes) where an entry is negative (the byte is its negation).
Bytes Stream(const Bytes& image, const std::vector<int>& sends) {
  const std::string_view go = "G00200B40#";
  Bytes bytes(go.begin(), go.end());
  for (const int send : sends) {
    if (send < 0) {
      bytes.push_back(static_cast<std::uint8_t>(-send));
      continue;
    }
    const auto page = std::span(image).subspan(static_cast<std::size_t>(send) * 256, 256);
    bytes.insert(bytes.end(), page.begin(), page.end());
    bytes.push_back(std::accumulate(page.begin(), page.end(), std::uint8_t{0},
                                    [](std::uint8_t a, std::uint8_t b) { return a ^ b; }));
  }
  return bytes;
}

std::vector<int> Pages(int from, int to, std::vector<int> more = {}) {
  std::vector<int> pages(static_cast<std::size_t>(to - from));
  std::iota(pages.begin(), pages.end(), from);
  pages.insert(pages.end(), more.begin(), more.end());
  return pages;
}

TEST(FlashClaim, HoldsOnlyForTheImageInTheFlashAndExcusesOnlyTheKnownLimits) {
  const Bytes three = Image(3);
  const Bytes full = Image(512);
  const std::size_t page_1 = kFrame;
  const std::size_t page_510 = 510 * kFrame;
  const std::size_t page_511 = 511 * kFrame;
  enum Verdict { Holds, Excused, Fails };
  struct Case {
    const char* name;
    const Bytes& image;
    std::vector<int> sends;
    std::vector<LineFault> faults;
    bool last_page_confirmed;
    Verdict verdict;
  };
  const Case cases[] = {
      {"three pages", three, Pages(0, 3), {}, true, Holds},
      {"a page flipped, refused and sent again",
       three,
       {0, 1, 1, 2},
       {{Kind::Flip, 0x01, page_1 + 5}},
       true,
       Holds},
      {"stray bytes back to the host only",
       three,
       Pages(0, 3),
       {{Kind::Stray, 'Y', 3}},
       true,
       Holds},
      {"a page never sent", three, {0, 2}, {}, true, Fails},
      {"a page sent twice: the loader programs it twice", three, {0, 1, 1, 2}, {}, true, Fails},
      {"the last page sent twice: one page beyond the image", three, {0, 1, 2, 2}, {}, true, Fails},
      {"an extra byte in the first page of a short image",
       three,
       {0, 0, 1, 1, 2, 2},
       {{Kind::Insert, 0x77, 9}},
       true,
       Fails},
      {"two flips of one bit in a page",
       three,
       Pages(0, 3),
       {{Kind::Flip, 0x04, page_1 + 7}, {Kind::Flip, 0x04, page_1 + 200}},
       true,
       Excused},
      {"a flip of a page's bit and of its checksum's",
       three,
       Pages(0, 3),
       {{Kind::Flip, 0x40, page_1 + 7}, {Kind::Flip, 0x40, page_1 + 256}},
       true,
       Excused},
      {"a full image", full, Pages(0, 512), {}, true, Holds},
      {"a full image, and a probe after it that nothing answers",
       full,
       Pages(0, 512, {-0xEE}),
       {},
       true,
       Holds},
      {"a full image without its last page", full, Pages(0, 511), {}, true, Fails},
      // The slip's own frame was refused: a host that realigns the loader after a refusal
      // finds it one byte ahead, so a success is no known limit.
      {"an extra byte in page 510",
       full,
       Pages(0, 510, {510, 510, 511, 511}),
       {{Kind::Insert, 0x33, page_510 + 100}},
       true,
       Fails},
      {"an extra byte in page 511",
       full,
       Pages(0, 511, {511, 511}),
       {{Kind::Insert, 0x33, page_511 + 4}},
       true,
       Fails},
      {"an extra byte in page 509",
       full,
       Pages(0, 509, {509, 509, 510, 510, 511, 511}),
       {{Kind::Insert, 0x33, 509 * kFrame + 100}},
       true,
       Fails},
      {"three bytes of the last page lost, two probes",
       full,
       Pages(0, 512, {-0xEE, -0xED}),
       {{Kind::Drop, 0, page_511 + 1},
        {Kind::Drop, 0, page_511 + 2},
        {Kind::Drop, 0, page_511 + 3}},
       true,
       Excused},
      {"two bytes of the last page lost, one probe",
       full,
       Pages(0, 512, {-0xEE}),
       {{Kind::Drop, 0, page_511 + 1}, {Kind::Drop, 0, page_511 + 2}},
       true,
       Fails},
      {"a byte of the last page lost, and a flip that balances the probe in its place",
       full,
       Pages(0, 512, {-0xEE}),
       {{Kind::Drop, 0, page_511 + 1},
        {Kind::Flip, static_cast<std::uint8_t>(full[511 * 256 + 1] ^ 0xEE), page_511 + 5}},
       true,
       Excused},
      {"two bytes of the last page lost, and the host says it could not confirm it",
       full,
       Pages(0, 512),
       {{Kind::Drop, 0, page_511 + 1}, {Kind::Drop, 0, page_511 + 2}},
       false,
       Excused},
      {"a page before the last wrong, and the host could not confirm the last",
       full,
       Pages(0, 512),
       {{Kind::Flip, 0x01, 7}},
       false,
       Fails},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::VirtualClock clock;
    test::ScriptedChannel far(clock);
    const Bytes faults = EncodeLineFaults(c.faults);
    DeviceFarEnd device(faults, false);
    device.Take(far, Stream(c.image, c.sends));
    const FlashVerdict verdict =
        CheckFlashClaim(c.image, device.Loader(), device.Struck(), c.last_page_confirmed);
    EXPECT_EQ(verdict.problem.empty(), c.verdict != Fails) << verdict.problem;
    if (c.verdict != Fails) {
      EXPECT_EQ(verdict.notes.empty(), c.verdict == Holds);
    }
  }
}

TEST(FlashClaim, FailsWhereThePageLoaderNeverStarted) {
  EXPECT_NE(CheckFlashClaim(Image(1), nullptr, {}, true).problem, "");
}

}  // namespace
}  // namespace tilmo::fuzz
