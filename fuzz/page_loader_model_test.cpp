// SPDX-License-Identifier: GPL-2.0-or-later
// The fuzz target's page loader model against the real loader bytes on the virtual calculator's
// core: the same bytes on the line, faults and all, bring the same answers, the same flash and
// the same end. Only then may the fuzz target trust the model's flash.
#include "fuzz/page_loader_model.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <string>
#include <vector>

#include "device/page_loader.h"
#include "fuzz/line_faults.h"
#include "sim/crc16.h"
#include "tests/sim/wire.h"

namespace tilmo::fuzz {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Kind = LineFault::Kind;
constexpr std::size_t kFrame = PageLoaderModel::kFrameBytes;

// Pages whose checksums all differ, so that a page taken one byte late shows in the flash.
Bytes Page(int k) {
  Bytes bytes(256);
  for (int i = 0; i < 255; ++i) bytes[i] = static_cast<std::uint8_t>(k * 7 + i * 13 + (k >> 5));
  bytes[255] = static_cast<std::uint8_t>(0x21 + k * 0x35);
  return bytes;
}

Bytes Frame(int k) {
  Bytes frame = Page(k);
  frame.push_back(std::accumulate(frame.begin(), frame.end(), std::uint8_t{0},
                                  [](std::uint8_t a, std::uint8_t b) { return a ^ b; }));
  return frame;
}

// What a host sends: frames of these pages in turn, and single bytes (probes) where an entry
// is negative (the byte is its negation).
Bytes Stream(const std::vector<int>& sends) {
  Bytes bytes;
  for (const int send : sends) {
    if (send < 0) {
      bytes.push_back(static_cast<std::uint8_t>(-send));
      continue;
    }
    const Bytes frame = Frame(send);
    bytes.insert(bytes.end(), frame.begin(), frame.end());
  }
  return bytes;
}

std::vector<int> Pages(int from, int to) {
  std::vector<int> pages(static_cast<std::size_t>(to - from));
  std::iota(pages.begin(), pages.end(), from);
  return pages;
}

std::vector<int> Then(std::vector<int> first, const std::vector<int>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

// What the line delivers of the stream, faults applied.
Bytes OverLine(const Bytes& stream, const std::vector<LineFault>& faults) {
  Bytes delivered;
  FaultyLine line(faults, {[&](std::uint8_t byte) { delivered.push_back(byte); },
                           [](std::uint8_t) {}, [](const LineFault&) {}});
  for (const std::uint8_t byte : stream) line.Carry(byte);
  return delivered;
}

struct LoaderEnd {
  Bytes answers;  // after its "C"
  Bytes flash;    // 512 pages
  int programmed = 0;
  bool boot_bit = false;
  bool reset = false;
};

LoaderEnd OnModel(const Bytes& line, const Bytes& old_flash) {
  PageLoaderModel loader(old_flash);
  LoaderEnd end;
  for (const std::uint8_t byte : line) {
    if (const auto answer = loader.Take(byte)) end.answers.push_back(*answer);
  }
  for (int k = 0; k < PageLoaderModel::kPages; ++k) {
    const auto page = loader.FlashPage(k);
    end.flash.insert(end.flash.end(), page.begin(), page.end());
  }
  end.programmed = loader.Programmed();
  end.boot_bit = loader.BootBitSet();
  end.reset = loader.HasReset();
  return end;
}

// The real loader, uploaded by XModem-CRC and started as the host does it, then given the line's
// bytes at once. It answers `expected_answers` bytes (those are awaited) and no more.
LoaderEnd OnCore(const Bytes& line, const Bytes& old_flash, std::size_t expected_answers) {
  sim::VirtualCalculator calculator;
  calculator.LoadFlash(old_flash);
  sim::test::Wire wire(calculator);
  wire.Send("\x80\x80#N#");
  EXPECT_EQ(wire.Receive(2), Bytes({'\n', '\r'}));
  wire.Send("S00200B40,00000180#");
  EXPECT_EQ(wire.Receive(1), Bytes({'C'}));
  Bytes image(PageLoaderImage.begin(), PageLoaderImage.end());
  image.resize(384, 0);
  for (int n = 1; n <= 3; ++n) {
    const auto block = std::span(image).subspan(static_cast<std::size_t>(n - 1) * 128, 128);
    const std::uint16_t crc = sim::XModemCrc(block);
    wire.Send(Bytes{0x01, std::uint8_t(n), std::uint8_t(255 - n)});
    wire.Send(block);
    wire.Send(Bytes{std::uint8_t(crc >> 8), std::uint8_t(crc)});
    EXPECT_EQ(wire.Receive(1), Bytes({0x06})) << "block " << n;
  }
  wire.SendByte(0x04);
  EXPECT_EQ(wire.Receive(1), Bytes({0x06}));
  wire.Send("G00200B40#");
  EXPECT_EQ(wire.Receive(1), Bytes({PageLoaderModel::kStart}));
  wire.Send(line);
  LoaderEnd end;
  end.answers = wire.ReceiveWhileServing(expected_answers, 20s);
  const Bytes more = wire.ReceiveFor(100ms);
  end.answers.insert(end.answers.end(), more.begin(), more.end());
  // A loader that reset ended the session itself; one that waits for bytes is stopped.
  if (!wire.WaitForEnd(10ms)) calculator.Stop();
  const sim::Summary summary = wire.Finish();
  const auto flash = calculator.Flash();
  end.flash.assign(flash.begin(), flash.begin() + PageLoaderModel::kPages * 256);
  end.programmed = summary.pages_programmed;
  end.boot_bit = (calculator.NvmBits() & 0x2) != 0;
  end.reset = summary.reset_seen;
  return end;
}

TEST(PageLoaderModel, AgreesWithTheRealLoaderOnTheCoreWhateverTheLineDoes) {
  const std::size_t page_1 = kFrame;
  const std::size_t page_2 = 2 * kFrame;
  const std::size_t page_510 = 510 * kFrame;
  const std::size_t page_511 = 511 * kFrame;
  const std::string all_but_last(511, 'Y');
  struct Case {
    const char* name;
    std::vector<int> sends;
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
  Bytes old_flash(PageLoaderModel::kPages * 256);
  for (std::size_t i = 0; i < old_flash.size(); ++i)
    old_flash[i] = static_cast<std::uint8_t>(i * 29 + 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes line = OverLine(Stream(c.sends), c.faults);
    const LoaderEnd model = OnModel(line, old_flash);
    const LoaderEnd core = OnCore(line, old_flash, c.answers.size());
    EXPECT_EQ(std::string(model.answers.begin(), model.answers.end()), c.answers);
    EXPECT_EQ(std::string(core.answers.begin(), core.answers.end()), c.answers);
    EXPECT_EQ(model.programmed, core.programmed);
    EXPECT_EQ(model.boot_bit, core.boot_bit);
    EXPECT_EQ(model.reset, core.reset);
    // The first page where the two flashes differ, if any.
    int differs = -1;
    for (int k = 0; k < PageLoaderModel::kPages && differs < 0; ++k) {
      const auto at = static_cast<std::ptrdiff_t>(k * 256);
      if (!std::equal(model.flash.begin() + at, model.flash.begin() + at + 256,
                      core.flash.begin() + at)) {
        differs = k;
      }
    }
    EXPECT_EQ(differs, -1);
  }
}

}  // namespace
}  // namespace tilmo::fuzz
