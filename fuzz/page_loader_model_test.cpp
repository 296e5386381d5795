// SPDX-License-Identifier: GPL-2.0-or-later
// The fuzz target's page loader model against the real loader bytes on the virtual calculator's
// core: the same bytes on the line, faults and all, bring the same answers, the same flash and
// the same end. Only then may the fuzz target trust the model's flash.
#include "fuzz/page_loader_model.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "device/page_loader.h"
#include "fuzz/line_faults.h"
#include "fuzz/loader_on_core.h"

namespace tilmo::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = LineFault::Kind;
// Turns a page number into its offset on the line, which holds only while every page before it was
// sent once and whole.
constexpr std::size_t kFrame = PageLoaderModel::kFrameBytes;

// Pages whose checksums all differ, so that a page taken one byte late shows in the flash.
Bytes Page(int k) {
  Bytes bytes(256);
  // k * 7 and the last byte's k * 0x35 both repeat after 256 pages. The k >> 5 term keeps such
  // pairs apart: page 0 begins with 0 and page 256 with 8.
  for (int i = 0; i < 255; ++i) bytes[i] = static_cast<std::uint8_t>(k * 7 + i * 13 + (k >> 5));
  // After an inserted byte the loader takes this byte for the checksum. A second copy of the page
  // then arrives as the first copy's checksum, bytes 0 to 254, and this byte: their XOR agrees, so
  // the page is taken shifted by one. The next page follows a different checksum and is refused
  // once before its own second copy fits.
  bytes[255] = static_cast<std::uint8_t>(0x21 + k * 0x35);
  return bytes;
}

Bytes Frame(int k) {
  Bytes frame = Page(k);
  // The sum is complete before push_back runs, so it covers just the 256 data bytes.
  frame.push_back(std::accumulate(frame.begin(), frame.end(), std::uint8_t{0},
                                  [](std::uint8_t a, std::uint8_t b) { return a ^ b; }));
  return frame;
}

// What a host sends: frames of these pages in turn, and single bytes (probes) where an entry
// is negative (the byte is its negation).
Bytes Stream(const std::vector<int>& sends) {
  Bytes bytes;
  for (const int send : sends) {
    // Zero means page 0, so a probe of value 0 cannot be written in this form; -0xEE sends the
    // single byte 0xEE.
    if (send < 0) {
      bytes.push_back(static_cast<std::uint8_t>(-send));
      continue;
    }
    const Bytes frame = Frame(send);
    bytes.insert(bytes.end(), frame.begin(), frame.end());
  }
  return bytes;
}

// The range leaves out `to`: Pages(0, 4) gives 0, 1, 2, 3. `to` must not be below `from`, because
// the difference becomes an unsigned size.
std::vector<int> Pages(int from, int to) {
  std::vector<int> pages(static_cast<std::size_t>(to - from));
  std::iota(pages.begin(), pages.end(), from);
  return pages;
}

std::vector<int> Then(std::vector<int> first, const std::vector<int>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

LoaderEnd OnModel(const Bytes& line, const Bytes& old_flash) {
  PageLoaderModel loader(old_flash);
  LoaderEnd end;
  for (const std::uint8_t byte : line) {
    // Take returns nothing inside a frame, after the 512th programmed page and after the reset, so
    // only real replies are collected, without the opening "C".
    if (const auto answer = loader.Take(byte)) end.answers.push_back(*answer);
  }
  for (int k = 0; k < PageLoaderModel::kPages; ++k) {
    const auto page = loader.FlashPage(k);
    // FlashPage gives a view into the loader's own flash, so the bytes are copied out before the
    // loader goes away on return.
    end.flash.insert(end.flash.end(), page.begin(), page.end());
  }
  end.programmed = loader.Programmed();
  end.boot_bit = loader.BootBitSet();
  end.reset = loader.HasReset();
  return end;
}

TEST(PageLoaderModel, AgreesWithTheRealLoaderOnTheCoreWhateverTheLineDoes) {
  const std::size_t page_1 = kFrame;
  const std::size_t page_2 = 2 * kFrame;
  const std::size_t page_510 = 510 * kFrame;
  const std::size_t page_511 = 511 * kFrame;
  // The 512th page gets no reply, hence 511. In the last case the lost byte lets the probe 0xEE
  // stand in the checksum's place; the XOR there is 0xEC, so an "X" follows, and the page sent
  // again ends in the silent reset.
  const std::string all_but_last(511, 'Y');
  struct Case {
    const char* name;
    std::vector<int> sends;
    // Counting bytes explains the cases that end waiting: two lost and one probe leave 257 - 2 + 1
    // = 256 bytes, one short of a frame, so no reply comes.
    std::vector<LineFault> faults;
    std::string answers;  // after the "C"
  };
  const Case cases[] = {
      {"four pages", Pages(0, 4), {}, "YYYY"},
      {"an extra byte in page 1: every later page refused once, then taken shifted",
       {0, 1, 1, 2, 2, 3, 3},
       {{Kind::Insert, 0x5A, page_1 + 17}},
       "YXYXYXY"},
      {"an extra byte as page 1's checksum",
       {0, 1, 1, 2, 2},
       {{Kind::Insert, 0x00, page_1 + 256}},
       "YXYXY"},
      {"a lost byte in page 1, completed by a probe, then the page again",
       {0, 1, -0xEE, 1, 2},
       {{Kind::Drop, 0, page_1 + 10}},
       "YXYY"},
      {"two lost bytes, one probe: still waiting",
       {0, 1, -0xEE},
       {{Kind::Drop, 0, page_1 + 3}, {Kind::Drop, 0, page_1 + 200}},
       "Y"},
      {"a flip in page 2, then the page again",
       {0, 1, 2, 2, 3},
       {{Kind::Flip, 0x10, page_2 + 7}},
       "YYXYY"},
      {"two flips of one bit in page 2: taken damaged",
       {0, 1, 2, 3},
       {{Kind::Flip, 0x04, page_2 + 7}, {Kind::Flip, 0x04, page_2 + 200}},
       "YYYY"},
      {"a flip of a page's bit and of its checksum's: taken damaged",
       {0, 1, 2},
       {{Kind::Flip, 0x80, page_1 + 9}, {Kind::Flip, 0x80, page_1 + 256}},
       "YYY"},
      {"a full image: no answer to the last page", Pages(0, 512), {}, all_but_last},
      {"a full image with an extra byte in page 510",
       Then(Pages(0, 510), {510, 510, 511, 511}),
       {{Kind::Insert, 0x33, page_510 + 100}},
       std::string(510, 'Y') + "XYX"},
      {"a full image whose last page lost three bytes, two probes",
       Then(Pages(0, 512), {-0xEE, -0xED}),
       {{Kind::Drop, 0, page_511 + 1},
        {Kind::Drop, 0, page_511 + 2},
        {Kind::Drop, 0, page_511 + 3}},
       all_but_last},
      {"a full image whose last page lost one byte, a probe, the page again",
       Then(Pages(0, 512), {-0xEE, 511}),
       {{Kind::Drop, 0, page_511 + 255}},
       all_but_last + "X"},
  };
  // A patterned old flash shows in pages that were never programmed, so a stray write or a wrong
  // erase to 0xFF would differ in the comparison.
  Bytes old_flash(PageLoaderModel::kPages * 256);
  for (std::size_t i = 0; i < old_flash.size(); ++i)
    old_flash[i] = static_cast<std::uint8_t>(i * 29 + 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The faults are applied once, and both loaders get the same resulting bytes.
    const Bytes line = Delivered(Stream(c.sends), c.faults);
    const LoaderEnd model = OnModel(line, old_flash);
    const LoaderEnd core = RunLoaderOnCore(PageLoaderImage, PageLoaderModel::kStart, old_flash,
                                           line, c.answers.size());
    // Both are held to the written answers as well as to each other, so a mistake shared by model
    // and core still fails.
    EXPECT_EQ(std::string(model.answers.begin(), model.answers.end()), c.answers);
    EXPECT_EQ(std::string(core.answers.begin(), core.answers.end()), c.answers);
    ExpectSameEnd(model, core);
  }
}

}  // namespace
}  // namespace tilmo::fuzz
