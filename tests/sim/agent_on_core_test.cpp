// SPDX-License-Identifier: GPL-2.0-or-later
// The real device agent on the emulated core, driven by a hand-written host that spells out
// every frame and reply byte by byte from the exchange's description: nothing of the
// project's host code runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "device/agent.h"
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
constexpr std::uint32_t kReset = 0xA500000D;
constexpr int kPages = 512;

// What the flash holds before the session, and what the host writes.
Bytes OldPage(int k) {
  Bytes page(256);
  for (int i = 0; i < 256; ++i) page[i] = static_cast<std::uint8_t>(k * 7 + i * 3 + (k >> 8));
  return page;
}
Bytes NewPage(int k) {
  Bytes page(256);
  for (int i = 0; i < 256; ++i) page[i] = static_cast<std::uint8_t>(k * 5 + i * 11 + 0x40);
  return page;
}

void Append16(Bytes& bytes, int value) {
  bytes.push_back(std::uint8_t(value));
  bytes.push_back(std::uint8_t(value >> 8));
}
void Append32(Bytes& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(value >> (8 * i)));
}
void AppendCrc16(Bytes& bytes, std::span<const std::uint8_t> over) {
  const std::uint16_t crc = XModemCrc(over);
  bytes.push_back(std::uint8_t(crc >> 8));
  bytes.push_back(std::uint8_t(crc));
}

// Sync, command, body, CRC-16 of command and body (high byte first), four zeros.
Bytes Frame(char command, const Bytes& body) {
  Bytes frame{0xA5, 0x5A, std::uint8_t(command)};
  frame.insert(frame.end(), body.begin(), body.end());
  AppendCrc16(frame, std::span(frame).subspan(2));
  frame.insert(frame.end(), 4, 0);
  return frame;
}
Bytes Range(char command, int first, int count) {
  Bytes body;
  Append16(body, first);
  Append16(body, count);
  return Frame(command, body);
}
Bytes Begin(int frames) {
  return Range('B', frames, 0);
}
Bytes Write(int seq, int page, const Bytes& data) {
  Bytes body;
  Append16(body, seq);
  Append16(body, page);
  body.insert(body.end(), data.begin(), data.end());
  return Frame('W', body);
}
Bytes Fill(int seq, int page, std::uint8_t value) {
  Bytes body;
  Append16(body, seq);
  Append16(body, page);
  body.push_back(value);
  body.push_back(0);
  return Frame('F', body);
}
Bytes Go(std::uint32_t crc) {
  Bytes body;
  Append32(body, crc);
  return Frame('G', body);
}
Bytes End() {
  return Frame('E', Bytes(4, 0));
}

Bytes Seq(char letter, int n) {
  return {std::uint8_t(letter), std::uint8_t('0' + n / 32), std::uint8_t(0x60 + n % 32)};
}
Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// 'K', the CRC-32, the CRC-16 over it.
Bytes CheckReply(std::uint32_t crc) {
  Bytes reply{'K'};
  Append32(reply, crc);
  AppendCrc16(reply, std::span(reply).subspan(1));
  return reply;
}

class AgentOnCore : public ::testing::Test {
 protected:
  void SetUp() override { Start(false); }

  // A calculator holding the old pages; with `boots`, non-volatile bit 1 set beforehand
  // through the monitor, as after a system was written. Each flash command keeps the
  // controller busy for `page_ms`.
  void Start(bool boots, int page_ms = 0, std::vector<Fault> faults = {}) {
    wire_.reset();
    calculator_.reset();
    {
      std::lock_guard lock(mutex_);
      commands_.clear();
    }
    Options options;
    options.page_ms = page_ms;
    options.faults = std::move(faults);
    options.on_peripheral_access = [this](const BusAccess& access) {
      std::lock_guard lock(mutex_);
      if (access.write && (access.address == kFlashCommand || access.address == kResetControl))
        commands_.push_back(access.value);
    };
    calculator_ = std::make_unique<VirtualCalculator>(std::move(options));
    calculator_->LoadFlash(Old(kPages));
    wire_ = std::make_unique<Wire>(*calculator_);
    if (boots) {
      wire_->Send("\x80\x80#N#");
      ASSERT_EQ(wire_->Receive(2), Bytes({'\n', '\r'}));
      wire_->Send("WFFFFFF64,5A00010B#");
    }
    ASSERT_EQ(wire_->UploadAndGo(AgentImage), "");
    ASSERT_EQ(wire_->Receive(2), Bytes({'A', '1'}));
  }

  static Bytes Old(int pages) {
    Bytes all;
    for (int k = 0; k < pages; ++k) {
      const Bytes page = OldPage(k);
      all.insert(all.end(), page.begin(), page.end());
    }
    return all;
  }

  // Sends a frame and takes the reply of `count` bytes.
  Bytes Ask(const Bytes& frame, std::size_t count) {
    wire_->Send(frame);
    return wire_->Receive(count);
  }

  std::vector<std::uint32_t> Commands() {
    std::lock_guard lock(mutex_);
    return commands_;
  }
  int Count(std::function<bool(std::uint32_t)> which) {
    const auto commands = Commands();
    return static_cast<int>(std::count_if(commands.begin(), commands.end(), which));
  }
  int WritePageCommands() {
    return Count([](std::uint32_t c) { return (c & 0xFF0000FF) == 0x5A000001; });
  }
  int SetBitCommands() {
    return Count([](std::uint32_t c) { return c == kSetBitOne; });
  }
  Bytes FlashPage(int k) const {
    const auto flash = calculator_->Flash();
    return Bytes(flash.begin() + k * 256, flash.begin() + (k + 1) * 256);
  }
  // True when the chip came back in its boot monitor: "N#" is answered again.
  bool InBootMonitor() {
    wire_->Send("\x80\x80#N#");
    return wire_->Receive(2, 2s) == Bytes({'\n', '\r'});
  }
  // Ends the session (the monitor would serve on) and waits for it.
  Summary Stop() {
    calculator_->Stop();
    return wire_->Finish();
  }
  // `count` bytes of RAM at `address`, read through the boot monitor.
  Bytes MonitorRead(std::uint32_t address, std::size_t count) {
    char command[32];
    std::snprintf(command, sizeof command, "w%08X,%zX#", address, count);
    wire_->Send(command);
    return wire_->Receive(count);
  }

  // Begins a write of `frames` frames: bit 1 cleared, then 'B'.
  void BeginWrite(int frames) { ASSERT_EQ(Ask(Begin(frames), 1), Bytes({'B'})); }

  std::unique_ptr<VirtualCalculator> calculator_;
  std::unique_ptr<Wire> wire_;
  std::mutex mutex_;
  std::vector<std::uint32_t> commands_;
};

TEST_F(AgentOnCore, SaysA1AndTouchesNothingUntilAsked) {
  EXPECT_EQ(wire_->ReceiveFor(200ms), Bytes{});
  EXPECT_EQ(Commands(), std::vector<std::uint32_t>{});
}

// One reply of four bytes for each page, each the CRC-32 of what the page holds; reading
// never touches the flash controller.
TEST_F(AgentOnCore, SumsAreTheCrc32sOfThePages) {
  const struct { int first, count; } ranges[] = {{0, 1}, {3, 4}, {300, 5}, {511, 1}, {0, kPages}};
  for (const auto& range : ranges) {
    SCOPED_TRACE(testing::Message() << "pages " << range.first << " + " << range.count);
    Bytes expected{'S'};
    for (int k = range.first; k < range.first + range.count; ++k)
      Append32(expected, Crc32(OldPage(k)));
    AppendCrc16(expected, std::span(expected).subspan(1));
    EXPECT_EQ(Ask(Range('S', range.first, range.count), expected.size()), expected);
    EXPECT_EQ(wire_->ReceiveFor(20ms), Bytes{});
  }
  EXPECT_EQ(Commands(), std::vector<std::uint32_t>{});
}

// The pages of a read stream back to back after one request, each in its frame.
TEST_F(AgentOnCore, AReadStreamsThePagesInFramesWithTheirCrcs) {
  const struct { int first, count; } ranges[] = {{0, 2}, {254, 4}, {509, 3}};
  for (const auto& range : ranges) {
    SCOPED_TRACE(testing::Message() << "pages " << range.first << " + " << range.count);
    Bytes expected;
    for (int k = range.first; k < range.first + range.count; ++k) {
      Bytes frame{'P'};
      Append16(frame, k);
      const Bytes page = OldPage(k);
      frame.insert(frame.end(), page.begin(), page.end());
      AppendCrc16(frame, std::span(frame).subspan(1));
      expected.insert(expected.end(), frame.begin(), frame.end());
    }
    EXPECT_EQ(Ask(Range('R', range.first, range.count), expected.size()), expected);
    EXPECT_EQ(wire_->ReceiveFor(20ms), Bytes{});
  }
  EXPECT_EQ(Commands(), std::vector<std::uint32_t>{});
}

// Ranges outside the flash, and frames that cannot be taken, are refused with 'X' and the
// sequence expected (0 outside a write); the next right frame is served at once.
TEST_F(AgentOnCore, RefusalsNameTheSequenceExpected) {
  const struct {
    const char* name;
    Bytes frame;
  } cases[] = {
      {"a count of 0", Range('S', 0, 0)},
      {"a first page past the flash", Range('R', 512, 1)},
      {"a range running past the flash", Range('C', 511, 2)},
      {"more pages than the flash has", Range('S', 0, 513)},
      {"a write outside a write", Write(0, 1, NewPage(1))},
      {"a fill outside a write", Fill(0, 1, 0)},
      {"an unknown command", Frame('Q', Bytes(4, 0))},
      {"a flipped byte",
       [] {
         Bytes f = Range('S', 0, 1);
         f[4] ^= 0x20;
         return f;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Ask(c.frame, 3), Seq('X', 0));
    EXPECT_EQ(wire_->ReceiveFor(20ms), Bytes{});
  }
  Bytes sums{'S'};
  Append32(sums, Crc32(OldPage(7)));
  AppendCrc16(sums, std::span(sums).subspan(1));
  EXPECT_EQ(Ask(Range('S', 7, 1), 7), sums);
  EXPECT_EQ(Commands(), std::vector<std::uint32_t>{});
}

// Pages in any order, written and fills: each answered 'Y' and its sequence once programmed,
// after bit 1 was cleared, and landing byte for byte; no other page changes.
TEST_F(AgentOnCore, WritesAndFillsLandInAnyOrder) {
  BeginWrite(5);
  const struct {
    int page;
    int fill;  // -1: a 'W' frame with NewPage(page)
  } frames[] = {{7, -1}, {2, -1}, {300, 0x00}, {0, -1}, {511, 0xFF}};
  for (int seq = 0; seq < 5; ++seq) {
    const auto& f = frames[seq];
    const Bytes frame =
        f.fill < 0 ? Write(seq, f.page, NewPage(f.page)) : Fill(seq, f.page, std::uint8_t(f.fill));
    EXPECT_EQ(Ask(frame, 3), Seq('Y', seq)) << "seq " << seq;
  }
  EXPECT_EQ(Ask(End(), 1), Bytes({'E'}));
  ASSERT_TRUE(InBootMonitor());  // bit 1 clear: the monitor comes back
  Stop();
  for (const auto& f : frames) {
    EXPECT_EQ(FlashPage(f.page), f.fill < 0 ? NewPage(f.page) : Bytes(256, std::uint8_t(f.fill)))
        << "page " << f.page;
  }
  for (int k : {1, 3, 6, 8, 299, 301, 510}) EXPECT_EQ(FlashPage(k), OldPage(k)) << "page " << k;
  const auto commands = Commands();
  ASSERT_EQ(commands.size(), 7u);
  EXPECT_EQ(commands.front(), kClearBitOne);
  for (int seq = 0; seq < 5; ++seq)
    EXPECT_EQ(commands[seq + 1], 0x5A000001u | std::uint32_t(frames[seq].page) << 8);
  EXPECT_EQ(commands.back(), kReset);
}

// A frame spoilt on the way is refused with the sequence expected and writes nothing; a
// repeat of a frame taken is answered again, not written again; a frame ahead of the one
// expected is dropped without an answer.
TEST_F(AgentOnCore, BadRepeatedAndEarlyWriteFrames) {
  BeginWrite(3);
  ASSERT_EQ(Ask(Write(0, 10, NewPage(10)), 3), Seq('Y', 0));
  const struct {
    const char* name;
    Bytes frame;
    Bytes reply;
  } cases[] = {
      {"a flipped byte",
       [] {
         Bytes f = Write(1, 11, NewPage(11));
         f[150] ^= 0x04;
         return f;
       }(),
       Seq('X', 1)},
      {"a lost byte: the tail completes the frame",
       [] {
         Bytes f = Write(1, 11, NewPage(11));
         f.erase(f.begin() + 40);
         return f;
       }(),
       Seq('X', 1)},
      {"a page past the flash", Write(1, 512, NewPage(11)), Seq('X', 1)},
      {"a repeat of seq 0", Write(0, 10, NewPage(10)), Seq('Y', 0)},
      {"seq 2 ahead of seq 1", Write(2, 12, NewPage(12)), Bytes{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wire_->Send(c.frame);
    EXPECT_EQ(wire_->Receive(c.reply.size(), 2s), c.reply);
    EXPECT_EQ(wire_->ReceiveFor(30ms), Bytes{});
    EXPECT_EQ(WritePageCommands(), 1);
  }
  EXPECT_EQ(Ask(Write(1, 11, NewPage(11)), 3), Seq('Y', 1));
  EXPECT_EQ(Ask(Write(2, 12, NewPage(12)), 3), Seq('Y', 2));
  EXPECT_EQ(Ask(End(), 1), Bytes({'E'}));
  ASSERT_TRUE(InBootMonitor());
  Stop();
  EXPECT_EQ(WritePageCommands(), 3);
  for (int k : {10, 11, 12}) EXPECT_EQ(FlashPage(k), NewPage(k)) << "page " << k;
}

// Sequence numbers above 31 in their two bytes, in a 'Y' and in a refusal.
TEST_F(AgentOnCore, HighSequencesTravelInTheirTwoBytes) {
  BeginWrite(100);
  for (int seq = 0; seq < 70; ++seq)
    ASSERT_EQ(Ask(Fill(seq, seq, std::uint8_t(seq)), 3), Seq('Y', seq));
  EXPECT_EQ(Seq('Y', 69), Bytes({'Y', 0x32, 0x65}));  // 69 = 2 * 32 + 5
  Bytes spoilt = Fill(70, 70, 0);
  spoilt[5] ^= 0x80;
  EXPECT_EQ(Ask(spoilt, 3), Bytes({'X', 0x32, 0x66}));
  EXPECT_EQ(Ask(Fill(33, 33, 33), 3), Bytes({'Y', 0x31, 0x61}));
  EXPECT_EQ(WritePageCommands(), 70);
}

// The host sends ahead: frames on their way before any reply is read all land, each
// answered in order, while the flash takes its time over every page.
TEST_F(AgentOnCore, FramesSentBackToBackAllLand) {
  Start(false, 5);
  BeginWrite(4);
  wire_->Send(Joined({Write(0, 40, NewPage(40)), Write(1, 41, NewPage(41))}));
  EXPECT_EQ(wire_->Receive(3), Seq('Y', 0));
  wire_->Send(Fill(2, 42, 0x5A));
  EXPECT_EQ(wire_->Receive(3), Seq('Y', 1));
  wire_->Send(Write(3, 43, NewPage(43)));
  EXPECT_EQ(wire_->Receive(6), Joined({Seq('Y', 2), Seq('Y', 3)}));
  EXPECT_EQ(Ask(End(), 1), Bytes({'E'}));
  ASSERT_TRUE(InBootMonitor());
  Stop();
  EXPECT_EQ(WritePageCommands(), 4);
  EXPECT_EQ(FlashPage(40), NewPage(40));
  EXPECT_EQ(FlashPage(41), NewPage(41));
  EXPECT_EQ(FlashPage(42), Bytes(256, 0x5A));
  EXPECT_EQ(FlashPage(43), NewPage(43));
}

// Faults at a number of the host's bytes land where the frames' sizes put them, though the
// agent answers while the host's next frame is on its way: a 'B' of 13 bytes (0 to 12), then
// two 'W' frames of 269 sent back to back while the flash programs the first.
TEST_F(AgentOnCore, FaultsAtAHostsByteLandWhereTheFramesPutThem) {
  constexpr int kFirst = 13;
  constexpr int kSecond = kFirst + 269;
  const auto at = [](const char* form, int number) {
    return std::string(form) + ":" + std::to_string(number);
  };
  const struct {
    std::string fault;
    Bytes replies;  // to the two 'W' frames, when the line lasts
    SessionEnd end;
    int written;  // of the two pages
  } cases[] = {
      {"", Joined({Seq('Y', 0), Seq('Y', 1)}), SessionEnd::Stopped, 2},
      // The first frame refused; the second, ahead of the sequence expected, is dropped.
      {at("flip-at", kFirst + 150), Seq('X', 0), SessionEnd::Stopped, 0},
      {at("flip-at", kSecond + 150), Joined({Seq('Y', 0), Seq('X', 1)}), SessionEnd::Stopped, 1},
      // The tail's first zero completes the frame, which its CRC then refuses.
      {at("drop-at", kSecond + 40), Joined({Seq('Y', 0), Seq('X', 1)}), SessionEnd::Stopped, 1},
      {at("extra-at", kSecond + 40), Joined({Seq('Y', 0), Seq('X', 1)}), SessionEnd::Stopped, 1},
      // Ahead of the sync, an extra byte is passed over.
      {at("extra-at", kSecond), Joined({Seq('Y', 0), Seq('Y', 1)}), SessionEnd::Stopped, 2},
      // The line goes in the middle of the first frame: nothing is answered or written.
      {at("close-at", kFirst + 100), {}, SessionEnd::Dropped, 0},
      {at("hangup-at-byte", kFirst + 200), {}, SessionEnd::Hangup, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    std::vector<Fault> faults;
    if (!c.fault.empty()) faults.push_back(*ParseFault(c.fault));
    Start(false, 5, faults);
    BeginWrite(2);
    wire_->Send(Joined({Write(0, 30, NewPage(30)), Write(1, 31, NewPage(31))}));
    Summary summary;
    if (c.end == SessionEnd::Stopped) {
      EXPECT_EQ(wire_->Receive(c.replies.size(), 2s), c.replies);
      EXPECT_EQ(wire_->ReceiveFor(30ms), Bytes{});
      summary = Stop();
    } else {
      ASSERT_TRUE(wire_->WaitForEnd(2s));
      EXPECT_EQ(wire_->ReceiveFor(30ms), Bytes{});
      summary = wire_->Finish();
    }
    EXPECT_EQ(summary.ended_by, c.end);
    EXPECT_EQ(summary.pages_programmed, c.written);
    EXPECT_EQ(FlashPage(30), c.written > 0 ? NewPage(30) : OldPage(30));
    EXPECT_EQ(FlashPage(31), c.written > 1 ? NewPage(31) : OldPage(31));
  }
}

// A refusal or a repeated 'Y' of a frame sent right behind a page that is still programming
// comes after that page's 'Y', never before it.
TEST_F(AgentOnCore, AnswersKeepTheOrderOfTheFrames) {
  Start(false, 20);
  BeginWrite(3);
  Bytes spoilt = Write(1, 21, NewPage(21));
  spoilt[100] ^= 0x01;
  wire_->Send(Joined({Write(0, 20, NewPage(20)), spoilt}));
  EXPECT_EQ(wire_->Receive(6), Joined({Seq('Y', 0), Seq('X', 1)}));
  wire_->Send(Joined({Write(1, 21, NewPage(21)), Write(1, 21, NewPage(21))}));
  EXPECT_EQ(wire_->Receive(6), Joined({Seq('Y', 1), Seq('Y', 1)}));
  EXPECT_EQ(wire_->ReceiveFor(50ms), Bytes{});
  EXPECT_EQ(WritePageCommands(), 2);
}

// Only a go-ahead with the CRC-32 of the last check, over the whole flash, sets bit 1; it is
// answered 'D', the CRC, 'D' and the chip starts its system. Any other go-ahead resets at
// once with the bit clear and nothing more written.
TEST_F(AgentOnCore, OnlyTheRightGoAheadOverEveryPageSetsTheBit) {
  const struct {
    const char* name;
    int first, count;
    bool right_crc;
    bool starts;
  } cases[] = {
      {"right CRC over every page", 0, kPages, true, true},
      {"wrong CRC", 0, kPages, false, false},
      {"right CRC over part of the flash", 0, 300, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start(false);
    BeginWrite(1);
    ASSERT_EQ(Ask(Write(0, 3, NewPage(3)), 3), Seq('Y', 0));
    Bytes image = Old(kPages);
    const Bytes page3 = NewPage(3);
    std::copy(page3.begin(), page3.end(), image.begin() + 3 * 256);
    const std::uint32_t crc = Crc32(std::span(image).subspan(c.first * 256, c.count * 256));
    ASSERT_EQ(Ask(Range('C', c.first, c.count), 7), CheckReply(crc));
    const std::uint32_t sent = c.right_crc ? crc : crc ^ 0x100;
    wire_->Send(Go(sent));
    if (c.starts) {
      Bytes done{'D'};
      Append32(done, crc);
      done.push_back('D');
      EXPECT_EQ(wire_->ReceiveWhileServing(6), done);
      ASSERT_TRUE(wire_->WaitForEnd(5s));
    } else {
      EXPECT_EQ(wire_->ReceiveFor(200ms), Bytes{});
      EXPECT_TRUE(InBootMonitor());
    }
    const Summary summary = Stop();
    EXPECT_EQ(summary.ended_by, c.starts ? SessionEnd::Reset : SessionEnd::Stopped);
    EXPECT_EQ(calculator_->NvmBits() & 2u, c.starts ? 2u : 0u);
    const std::vector<std::uint32_t> expected =
        c.starts ? std::vector<std::uint32_t>{kClearBitOne, 0x5A000301, kSetBitOne, kReset}
                 : std::vector<std::uint32_t>{kClearBitOne, 0x5A000301, kReset};
    EXPECT_EQ(Commands(), expected);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), calculator_->Flash().begin()));
  }
}

// A session that only reads and compares ends with 'E' and the calculator starts as it
// would have: the system it holds, bit 1 untouched.
TEST_F(AgentOnCore, AnEndAfterReadingLeavesTheBitAsItWas) {
  Start(true);
  ASSERT_EQ(Ask(Range('S', 0, 2), 11).size(), 11u);
  ASSERT_EQ(Ask(Range('R', 5, 1), 261).size(), 261u);
  ASSERT_EQ(Ask(Range('C', 0, kPages), 7), CheckReply(Crc32(Old(kPages))));
  wire_->Send(End());
  EXPECT_EQ(wire_->ReceiveWhileServing(1), Bytes({'E'}));
  ASSERT_TRUE(wire_->WaitForEnd(5s));
  const Summary summary = wire_->Finish();
  EXPECT_EQ(summary.ended_by, SessionEnd::Reset);
  EXPECT_EQ(calculator_->NvmBits() & 2u, 2u);
  EXPECT_EQ(Commands(), std::vector<std::uint32_t>{kReset});
}

// Whatever the agent does, it keeps to its own RAM: after a session of every command, the
// RAM around it, read through the monitor, is as the monitor left it (never written).
TEST_F(AgentOnCore, KeepsToItsOwnRam) {
  ASSERT_EQ(Ask(Range('S', 0, kPages), 2051).size(), 2051u);
  ASSERT_EQ(Ask(Range('R', 0, 3), 3 * 261).size(), 3u * 261);
  BeginWrite(3);
  wire_->Send(Joined({Write(0, 1, NewPage(1)), Write(1, 2, NewPage(2))}));
  ASSERT_EQ(wire_->Receive(6), Joined({Seq('Y', 0), Seq('Y', 1)}));
  ASSERT_EQ(Ask(Fill(2, 3, 0), 3), Seq('Y', 2));
  ASSERT_EQ(Ask(Range('C', 0, kPages), 7).size(), 7u);
  ASSERT_EQ(Ask(End(), 1), Bytes({'E'}));
  ASSERT_TRUE(InBootMonitor());
  EXPECT_EQ(MonitorRead(0x00200000, kAgentAddress - 0x00200000),
            Bytes(kAgentAddress - 0x00200000, 0));
  const std::uint32_t end = kAgentAddress + kAgentBudget;
  EXPECT_EQ(MonitorRead(end, 0x00210000 - end), Bytes(0x00210000 - end, 0));
}

}  // namespace
}  // namespace tilmo::sim::test
