// SPDX-License-Identifier: GPL-2.0-or-later
// The real verifying loader on the emulated core, driven by a hand-written host that spells
// out every frame, reply and go-ahead byte by byte: nothing of the project's host code runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

#include "device/verifying_loader.h"
#include "sim/crc16.h"
#include "tests/sim/wire.h"

namespace tilmo::sim::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kFlashCommand = 0xFFFFFF64;
constexpr std::uint32_t kClearBitOne = 0x5A00010D;
constexpr std::uint32_t kSetBitOne = 0x5A00010B;
constexpr std::uint32_t kResetControl = 0xFFFFFD00;

Bytes Page(int k) {
  Bytes page(256);
  for (int i = 0; i < 256; ++i) page[i] = static_cast<std::uint8_t>(k * 5 + i * 11 + (k >> 8));
  return page;
}

std::string Hex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// Sync, page number and last page's number (low byte first), the data, the CRC-16 of numbers
// and data (high byte first), four zeros.
Bytes Frame(int k, int last, const Bytes& page) {
  Bytes frame(268, 0);
  frame[0] = 0xA5;
  frame[1] = 0x5A;
  frame[2] = std::uint8_t(k);
  frame[3] = std::uint8_t(k >> 8);
  frame[4] = std::uint8_t(last);
  frame[5] = std::uint8_t(last >> 8);
  std::copy(page.begin(), page.end(), frame.begin() + 6);
  const std::uint16_t crc = XModemCrc(std::span(frame).subspan(2, 260));
  frame[262] = std::uint8_t(crc >> 8);
  frame[263] = std::uint8_t(crc);
  return frame;
}

Bytes Refusal(int expected) {
  return {'X', std::uint8_t(0x30 + (expected >> 5)), std::uint8_t(0x60 + (expected & 31))};
}

Bytes Text(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

class VerifyingLoaderOnCore : public ::testing::Test {
 protected:
  void SetUp() override {
    Options options;
    options.on_peripheral_access = [this](const BusAccess& access) {
      std::lock_guard lock(mutex_);
      if (access.write && (access.address == kFlashCommand || access.address == kResetControl))
        commands_.push_back(access.value);
    };
    calculator_ = std::make_unique<VirtualCalculator>(std::move(options));
    Bytes old(kDefaultFlashPages * 256, 0xA5);
    calculator_->LoadFlash(old);
    wire_ = std::make_unique<Wire>(*calculator_);
    Wire& w = *wire_;
    ASSERT_EQ(w.UploadAndGo(VerifyingLoaderImage), "");
    ASSERT_EQ(w.Receive(1), Bytes({'V'}));
  }

  // Sends pages 0 to last, each answered 'Y'; then takes the CRC report.
  std::string SendAll(int last) {
    for (int k = 0; k <= last; ++k) {
      wire_->Send(Frame(k, last, Page(k)));
      EXPECT_EQ(wire_->Receive(1), Bytes({'Y'})) << "page " << k;
    }
    const Bytes report = wire_->Receive(9);
    EXPECT_EQ(report.size(), 9u);
    EXPECT_EQ(report.empty() ? 0 : report[0], 'K');
    return report.size() == 9 ? std::string(report.begin() + 1, report.end()) : std::string();
  }

  std::vector<std::uint32_t> Commands() {
    std::lock_guard lock(mutex_);
    return commands_;
  }
  long SetBitCommands() {
    const auto commands = Commands();
    return std::count(commands.begin(), commands.end(), kSetBitOne);
  }
  int WritePageCommands() {
    const auto commands = Commands();
    return static_cast<int>(std::count_if(commands.begin(), commands.end(), [](std::uint32_t c) {
      return (c & 0xFF0000FF) == 0x5A000001;
    }));
  }
  Bytes Flash(int pages) const {
    const auto flash = calculator_->Flash();
    return Bytes(flash.begin(), flash.begin() + pages * 256);
  }
  Bytes Expected(int pages) const {
    Bytes all;
    for (int k = 0; k < pages; ++k) {
      const Bytes page = Page(k);
      all.insert(all.end(), page.begin(), page.end());
    }
    return all;
  }
  // True when the chip came back in its boot monitor: "N#" is answered again.
  bool InBootMonitor() {
    wire_->Send("\x80\x80#N#");
    return wire_->Receive(2, 2s) == Bytes({'\n', '\r'});
  }

  std::unique_ptr<VirtualCalculator> calculator_;
  std::unique_ptr<Wire> wire_;
  std::mutex mutex_;
  std::vector<std::uint32_t> commands_;
};

TEST_F(VerifyingLoaderOnCore, ClearsBitOneBeforeAnythingElseAndThenWaitsQuietly) {
  EXPECT_EQ(Commands(), (std::vector<std::uint32_t>{kClearBitOne}));
  EXPECT_EQ(wire_->ReceiveFor(200ms), Bytes{});
}

// A full image: every page answered, the CRC-32 of the flash read back reported, and only the
// go-ahead sets bit 1, answered with 'D', the digits again and 'D' before the reset.
TEST_F(VerifyingLoaderOnCore, AFullImageIsReportedAndStartedOnlyAfterTheGoAhead) {
  const std::string digits = SendAll(511);
  EXPECT_EQ(digits, Hex8(Crc32(Expected(512))));
  EXPECT_EQ(Flash(512), Expected(512));
  EXPECT_EQ(WritePageCommands(), 512);
  EXPECT_EQ(SetBitCommands(), 0);
  EXPECT_EQ(wire_->ReceiveFor(100ms), Bytes{});  // it waits for the go-ahead

  wire_->Send(Text("G" + digits));
  EXPECT_EQ(wire_->ReceiveWhileServing(10), Text("D" + digits + "D"));
  ASSERT_TRUE(wire_->WaitForEnd(5s));
  const Summary summary = wire_->Finish();
  const auto commands = Commands();
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(commands[commands.size() - 2], kSetBitOne);
  EXPECT_EQ(commands.back(), 0xA500000Du);
  EXPECT_EQ(summary.ended_by, SessionEnd::Reset);
  EXPECT_EQ(summary.nvm_bits & 2u, 2u);
}

// What the go-ahead wait does with each answer of the host: only 'G' and the loader's own
// digits, after the zeros of the last frame's tail, count; anything else resets with bit 1
// clear and nothing more written, and the chip comes back in its boot monitor.
TEST_F(VerifyingLoaderOnCore, OnlyTheRightGoAheadSetsTheBitAndAShortImageNeverDoes) {
  const std::string digits = SendAll(2);
  EXPECT_EQ(digits, Hex8(Crc32(Expected(3))));
  wire_->Send(Text("G" + digits));
  EXPECT_EQ(wire_->Receive(10), Text("D" + digits + "D"));
  EXPECT_TRUE(InBootMonitor());  // a short image ends in the monitor, verified
  EXPECT_EQ(Flash(3), Expected(3));
  EXPECT_EQ(SetBitCommands(), 0);
}

TEST_F(VerifyingLoaderOnCore, AnyOtherAnswerToTheReportResetsWithTheBitClear) {
  const std::string digits = SendAll(1);
  std::string wrong = digits;
  wrong.back() = wrong.back() == '0' ? '1' : '0';
  wire_->Send(Text("G" + wrong));
  EXPECT_EQ(wire_->ReceiveFor(200ms), Bytes{});
  EXPECT_TRUE(InBootMonitor());
  EXPECT_EQ(WritePageCommands(), 2);
  EXPECT_EQ(SetBitCommands(), 0);
  EXPECT_EQ(Commands().back(), 0xA500000Du);
}

TEST_F(VerifyingLoaderOnCore, ARefusalOfTheReportResetsAtOnce) {
  SendAll(0);
  wire_->Send(Text("N"));
  EXPECT_EQ(wire_->ReceiveFor(200ms), Bytes{});
  EXPECT_TRUE(InBootMonitor());
  EXPECT_EQ(SetBitCommands(), 0);
}

// Each way a frame can go wrong gets a refusal naming the page expected, programs nothing,
// and leaves the loader taking the next right frame at once: no stray byte survives a reply.
TEST_F(VerifyingLoaderOnCore, BadFramesAreRefusedWithThePageExpectedAndNeverLeaveStrayBytes) {
  struct Case {
    const char* name;
    std::function<Bytes()> frame;
    Bytes reply;
  };
  const Bytes page1 = Page(1);
  const std::vector<Case> cases = {
      {"one flipped byte",
       [&] {
         Bytes f = Frame(1, 3, page1);
         f[100] ^= 0x10;
         return f;
       },
       Refusal(1)},
      {"two flips of one bit",
       [&] {
         Bytes f = Frame(1, 3, page1);
         f[10] ^= 1;
         f[11] ^= 1;
         return f;
       },
       Refusal(1)},
      {"a byte lost: the tail completes the frame",
       [&] {
         Bytes f = Frame(1, 3, page1);
         f.erase(f.begin() + 77);
         return f;
       },
       Refusal(1)},
      {"four bytes lost",
       [&] {
         Bytes f = Frame(1, 3, page1);
         f.erase(f.begin() + 7, f.begin() + 11);
         return f;
       },
       Refusal(1)},
      {"an extra byte",
       [&] {
         Bytes f = Frame(1, 3, page1);
         f.insert(f.begin() + 200, 0x5A);
         return f;
       },
       Refusal(1)},
      {"noise ahead of the sync",
       [&] {
         Bytes f = Frame(2, 3, Page(2));
         const Bytes noise{0x13, 0xA5, 0x00, 0x5A};
         f.insert(f.begin(), noise.begin(), noise.end());
         return f;
       },
       Refusal(1)},
      {"a page ahead of the one expected", [&] { return Frame(3, 3, Page(3)); }, Refusal(1)},
      {"a last page beyond the flash", [&] { return Frame(1, 512, page1); }, Refusal(1)},
      {"a page beyond the last", [&] { return Frame(1, 0, page1); }, Refusal(1)},
      {"a repeat of the page before: answered, not rewritten", [&] { return Frame(0, 3, Page(0)); },
       Bytes{'Y'}},
  };
  wire_->Send(Frame(0, 3, Page(0)));
  ASSERT_EQ(wire_->Receive(1), Bytes({'Y'}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wire_->Send(c.frame());
    EXPECT_EQ(wire_->Receive(c.reply.size()), c.reply);
    EXPECT_EQ(wire_->ReceiveFor(30ms), Bytes{});
    EXPECT_EQ(WritePageCommands(), 1);
  }
  // Two flips of one bit pass the first loader's XOR, never this CRC: page 1 still takes
  // its right copy, and the pages land as sent.
  for (int k = 1; k <= 3; ++k) {
    wire_->Send(Frame(k, 3, Page(k)));
    ASSERT_EQ(wire_->Receive(1), Bytes({'Y'})) << "page " << k;
  }
  const Bytes report = wire_->Receive(9);
  EXPECT_EQ(std::string(report.begin(), report.end()), "K" + Hex8(Crc32(Expected(4))));
  EXPECT_EQ(Flash(4), Expected(4));
  EXPECT_EQ(WritePageCommands(), 4);
}

// Page numbers above 255 and the refusal's digits for them.
TEST_F(VerifyingLoaderOnCore, RefusalsNameHighPagesInTheirTwoDigits) {
  for (int k = 0; k < 300; ++k) {
    wire_->Send(Frame(k, 511, Page(k)));
    ASSERT_EQ(wire_->Receive(1), Bytes({'Y'})) << "page " << k;
  }
  wire_->Send(Frame(299, 511, Page(300)));  // the wrong data for a repeat: its CRC is right
  EXPECT_EQ(wire_->Receive(1), Bytes({'Y'}));
  wire_->Send(Frame(302, 511, Page(302)));
  EXPECT_EQ(wire_->Receive(3), Bytes({'X', 0x30 + 9, 0x60 + 12}));  // 300 = 9 * 32 + 12
  EXPECT_EQ(Flash(300), Expected(300));
}

}  // namespace
}  // namespace tilmo::sim::test
