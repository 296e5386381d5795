// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/agent_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "protocol/tab.h"
#include "tests/support/fake_agent.h"
#include "tests/support/recording_progress.h"
#include "tests/support/reference_crc.h"
#include "tests/support/sample_image.h"
#include "tests/support/scripted_channel.h"
#include "tests/support/virtual_monitor_clock.h"

namespace tilmo {
namespace {

using test::FakeAgent;
using test::RecordingProgress;
using test::ScriptedChannel;
using test::VirtualClock;

using Arrange = std::function<void(FakeAgent&)>;

// A fault of the line or of the agent's answers, as a row of every table below.
struct Fault {
  const char* name;
  Arrange arrange;
  bool recovers = true;  // the exchange still succeeds

  // A fault the exchange recovered from cost it a frame more than the one command.
  void ExpectFelt(const ScriptedChannel& io) const {
    if (recovers) {
      EXPECT_EQ(io.written.size() > 13, std::string(name) != "clean");
    }
  }
};

// The same faults for every command: host bytes counted from the command's first frame, answers
// from its first answer.
std::vector<Fault> LineFaults(std::int64_t byte_in_frame, std::size_t byte_in_answer) {
  return {
      {"clean", [](FakeAgent&) {}},
      {"a lost byte", [=](FakeAgent& f) { f.lose_at = byte_in_frame; }},
      {"six lost bytes",
       [=](FakeAgent& f) {
         f.lose_at = byte_in_frame;
         f.lose_count = 6;
       }},
      {"a flipped bit", [=](FakeAgent& f) { f.flip_at = byte_in_frame; }},
      {"an extra byte", [=](FakeAgent& f) { f.extra_at = byte_in_frame; }},
      {"a lost answer", [](FakeAgent& f) { f.lose_reply = 0; }},
      {"a garbled answer",
       [=](FakeAgent& f) {
         f.garble_reply = 0;
         f.garble_offset = byte_in_answer;
       }},
      {"a garbled letter",
       [](FakeAgent& f) {
         f.garble_reply = 0;
         f.garble_offset = 0;
       }},
      {"an answer cut short",
       [=](FakeAgent& f) {
         f.cut_reply = 0;
         f.cut_offset = byte_in_answer;
       }},
      {"an extra byte in the answer",
       [=](FakeAgent& f) {
         f.pad_reply = 0;
         f.pad_offset = byte_in_answer;
       }},
      {"a hang-up behind a garbled answer",
       [=](FakeAgent& f) {
         f.garble_reply = 0;
         f.garble_offset = byte_in_answer;
         f.hang_up_after_reply = 0;
       },
       false},
  };
}

// The agent, running, its "A1" read; its flash holds pages unlike any image of the tests.
struct Session {
  VirtualClock clock;
  FakeAgent fake;
  ScriptedChannel io{clock, fake.Responder()};
  RecordingProgress progress;
  AgentLink link{io, progress, test::OnVirtualClock(clock)};

  explicit Session(const Arrange& arrange) {
    const TAB old = test::SampleImage(fake.flash.size());
    std::transform(old.begin(), old.end(), fake.flash.begin(),
                   [](std::uint8_t b) { return static_cast<std::uint8_t>(b ^ 0x55); });
    arrange(fake);
    fake.Start(io);
    EXPECT_EQ(link.AwaitStart(), TransferFault::None);
  }

  std::span<const std::uint8_t> Page(int page) const {
    return std::span(fake.flash).subspan(static_cast<std::size_t>(page) * 256, 256);
  }
  // A session that only reads never touches the flash controller.
  void ExpectUntouched() const {
    EXPECT_TRUE(fake.boot_bit);
    EXPECT_EQ(fake.bit_clears, 0);
    EXPECT_EQ(fake.page_writes, 0);
  }
};

TEST(AgentLink, OnlyA1StartsTheExchange) {
  for (const char* start : {"A1", "zzA1"}) {
    VirtualClock clock;
    ScriptedChannel io(clock);
    io.Answer(start);
    NoProgress quiet;
    EXPECT_EQ(AgentLink(io, quiet, test::OnVirtualClock(clock)).AwaitStart(), TransferFault::None);
  }
  for (const char* start : {"", "A2", "V", "C"}) {
    VirtualClock clock;
    ScriptedChannel io(clock);
    io.Answer(start);
    NoProgress quiet;
    EXPECT_EQ(AgentLink(io, quiet, test::OnVirtualClock(clock)).AwaitStart(),
              TransferFault::NoStart)
        << start;
  }
}

TEST(AgentLink, SumsFrameOnTheWire) {
  Session session([](FakeAgent&) {});
  ASSERT_EQ(session.link.PageSums(2, 3).fault, TransferFault::None);
  // Sync, 'S', first page 2 and count 3 low byte first, the CRC-16 over 'S' and the numbers, the
  // tail.
  const std::uint8_t covered[] = {'S', 2, 0, 3, 0};
  const std::uint16_t crc = test::ReferenceCrc16(covered);
  EXPECT_EQ(
      session.io.written,
      (std::vector<std::uint8_t>{0xA5, 0x5A, 'S', 2, 0, 3, 0, static_cast<std::uint8_t>(crc >> 8),
                                 static_cast<std::uint8_t>(crc & 0xFF), 0, 0, 0, 0}));
}

// Each row's sums hold only when they are the fake flash's; only the hang-up fails.
TEST(AgentLink, PageSumsThroughFaults) {
  for (const auto& [first, count] : {std::pair{0, 512}, std::pair{510, 2}}) {
    for (const Fault& row : LineFaults(6, 9)) {
      SCOPED_TRACE(std::string(row.name) + " over " + std::to_string(count) + " pages");
      Session session(row.arrange);
      const AgentSums sums = session.link.PageSums(first, count);
      EXPECT_EQ(sums.fault == TransferFault::None, row.recovers);
      row.ExpectFelt(session.io);
      if (sums.fault == TransferFault::None) {
        ASSERT_EQ(std::ssize(sums.sums), count);
        for (int k = 0; k < count; ++k) {
          EXPECT_EQ(sums.sums[static_cast<std::size_t>(k)],
                    test::ReferenceCrc32(session.Page(first + k)));
        }
      } else {
        EXPECT_TRUE(sums.sums.empty());
      }
      session.ExpectUntouched();
    }
  }
}

// A copy comes back only when every page in it is the fake flash's.
TEST(AgentLink, ReadPagesThroughFaults) {
  const int first = 3;
  const int count = 40;
  // Faults in the answer land in its third page frame.
  for (const Fault& row : LineFaults(6, 2 * 261 + 100)) {
    SCOPED_TRACE(row.name);
    Session session(row.arrange);
    const AgentRead read = session.link.ReadPages(first, count);
    EXPECT_EQ(read.fault == TransferFault::None, row.recovers);
    row.ExpectFelt(session.io);
    if (read.fault == TransferFault::None) {
      const auto held = std::span(session.fake.flash).subspan(first * 256, count * 256);
      EXPECT_TRUE(std::equal(read.bytes.begin(), read.bytes.end(), held.begin(), held.end()));
      EXPECT_EQ(std::ssize(session.progress.pages_sent), count);
    } else {
      EXPECT_TRUE(read.bytes.empty());
    }
    session.ExpectUntouched();
  }
}

TEST(AgentLink, RangesPastTheFlashAreNotAsked) {
  Session session([](FakeAgent&) {});
  EXPECT_EQ(session.link.PageSums(511, 2).fault, TransferFault::TooLarge);
  EXPECT_EQ(session.link.ReadPages(0, 0).fault, TransferFault::TooLarge);
  EXPECT_TRUE(session.io.written.empty());
}

}  // namespace
}  // namespace tilmo
