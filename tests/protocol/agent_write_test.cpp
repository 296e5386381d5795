// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/agent_write.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <tuple>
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

// What the flash holds before the write.
enum class Before { Other, Image, TenPagesDiffer };

// The ten pages that differ: their frames are the write's frames 0 to 9, after 'S' and 'B' (13
// bytes each); answers 0 and 1 are the sums and the 'B', 2 to 11 the 'Y's, 12 the 'K'.
constexpr int kDiffering[] = {0, 3, 50, 51, 52, 200, 300, 400, 510, 511};
constexpr std::int64_t WriteFrameAt(int k) {
  return 26 + 269 * k;
}

// Each row: a whole or short image, what the flash held, an option, a fault; what the report
// says. One rule holds in every row: a success exactly when the flash holds the image, and bit 1
// set only when a whole image that the flash holds was given the go-ahead.
TEST(RunAgentWrite, WritesWhatDiffersAndProvesIt) {
  const struct {
    const char* name;
    std::size_t length;
    Before before;
    bool all_pages;
    std::function<void(FakeAgent&)> arrange;
    TransferFault fault;
    int written;
    int already_equal;
  } rows[] = {
      {"a new image", 131072, Before::Other, false, [](FakeAgent&) {}, TransferFault::None, 512, 0},
      {"the image held", 131072, Before::Image, false, [](FakeAgent&) {}, TransferFault::None, 0,
       512},
      {"ten pages differ", 131072, Before::TenPagesDiffer, false, [](FakeAgent&) {},
       TransferFault::None, 10, 502},
      {"every page asked for", 131072, Before::Image, true, [](FakeAgent&) {}, TransferFault::None,
       512, 0},
      {"a short image", 1000, Before::Other, false, [](FakeAgent&) {}, TransferFault::None, 4, 0},
      {"a flipped bit in a frame", 131072, Before::TenPagesDiffer, false,
       [](FakeAgent& f) { f.flip_at = WriteFrameAt(3) + 100; }, TransferFault::None, 10, 502},
      {"a lost Y", 131072, Before::TenPagesDiffer, false, [](FakeAgent& f) { f.lose_reply = 4; },
       TransferFault::None, 10, 502},
      {"the sums garbled", 131072, Before::TenPagesDiffer, false,
       [](FakeAgent& f) {
         f.garble_reply = 0;
         f.garble_offset = 40;
       },
       TransferFault::None, 10, 502},
      // The agent confirms a page its flash did not take: the check catches it.
      {"a page the flash lost", 131072, Before::TenPagesDiffer, false,
       [](FakeAgent& f) { f.lost_program = 4; }, TransferFault::CrcMismatch, 10, 502},
      {"a hang-up while writing", 131072, Before::TenPagesDiffer, false,
       [](FakeAgent& f) { f.hang_up_after_reply = 5; }, TransferFault::NoAck, 4, 502},
      {"a hang-up behind the sums", 131072, Before::TenPagesDiffer, false,
       [](FakeAgent& f) { f.hang_up_after_reply = 0; }, TransferFault::NoAck, 0, 502},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const TAB image = test::SampleImage(row.length);
    TAB padded = image;
    padded.resize((image.size() + 255) / 256 * 256, 0x00);
    const int pages = static_cast<int>(padded.size() / 256);

    VirtualClock clock;
    FakeAgent fake;
    ScriptedChannel io(clock, fake.Responder());
    std::transform(fake.flash.begin(), fake.flash.end(), fake.flash.begin(),
                   [](std::uint8_t) { return std::uint8_t{0x5A}; });
    if (row.before != Before::Other) std::ranges::copy(padded, fake.flash.begin());
    if (row.before == Before::TenPagesDiffer) {
      for (const int page : kDiffering) fake.flash[static_cast<std::size_t>(page) * 256 + 7] ^= 1;
    }
    row.arrange(fake);
    fake.Start(io);
    RecordingProgress progress;
    const AgentWriteReport report =
        RunAgentWrite(io, image, progress, {row.all_pages}, test::OnVirtualClock(clock));

    EXPECT_EQ(report.fault, row.fault);
    EXPECT_EQ(report.pages, pages);
    EXPECT_EQ(report.written, row.written);
    EXPECT_EQ(report.already_equal, row.already_equal);
    EXPECT_EQ(report.image_crc, test::ReferenceCrc32(padded));
    const bool holds = std::equal(padded.begin(), padded.end(), fake.flash.begin());
    EXPECT_EQ(report.fault == TransferFault::None, holds);
    EXPECT_EQ(report.verified, holds && report.crc_received);
    EXPECT_EQ(report.started, report.fault == TransferFault::None && pages == 512);
    // Cleared at the first 'B', set again only by the go-ahead; untouched when nothing was written.
    EXPECT_EQ(fake.boot_bit, report.started || fake.bit_clears == 0);
    if (report.crc_received) {
      EXPECT_EQ(report.device_crc,
                test::ReferenceCrc32(std::span(fake.flash).first(padded.size())));
    }
    // A page confirmed is a page programmed, once.
    if (row.fault != TransferFault::CrcMismatch) {
      EXPECT_EQ(fake.page_writes, report.written);
    }
  }
}

// A fault or two a run, of seeded random kinds and places, through the whole write: never a success
// unless the flash holds the image, never the bit set over anything but the image the agent
// checked (or, with nothing written, the calculator's own).
TEST(RunAgentWrite, NoFalseSuccessUnderRandomFaults) {
  const TAB image = test::SampleImage(131072);
  std::minstd_rand random(28);
  const auto pick = [&random](int below) { return static_cast<int>(random() % below); };
  int successes = 0;
  for (int run = 0; run < 250; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    VirtualClock clock;
    FakeAgent fake;
    ScriptedChannel io(clock, fake.Responder(), test::Delivery::Scattered,
                       static_cast<unsigned>(run));
    std::ranges::copy(image, fake.flash.begin());
    for (const int page : kDiffering) fake.flash[static_cast<std::size_t>(page) * 256 + 7] ^= 1;
    // One fault or two, each of its own kind (a kind drawn twice is one fault).
    for (int faults = 1 + pick(2); faults > 0; --faults) {
      const std::int64_t at = pick(3000);
      const int reply = pick(15);
      switch (pick(8)) {
        case 0:
          fake.lose_at = at;
          fake.lose_count = 1 + pick(8);
          break;
        case 1:
          fake.flip_at = at;
          fake.flip_mask = static_cast<std::uint8_t>(1 << pick(8));
          break;
        case 2:
          fake.extra_at = at;
          fake.extra_byte = static_cast<std::uint8_t>(pick(256));
          break;
        case 3:
          fake.lose_reply = reply;
          break;
        case 4:
          fake.garble_reply = reply;
          fake.garble_offset = static_cast<std::size_t>(pick(8));
          fake.garble_mask = static_cast<std::uint8_t>(1 << pick(8));
          break;
        case 5:
          fake.cut_reply = reply;
          fake.cut_offset = static_cast<std::size_t>(pick(8));
          break;
        case 6:
          fake.pad_reply = reply;
          fake.pad_offset = static_cast<std::size_t>(pick(8));
          break;
        default:
          fake.hang_up_after_reply = reply;
          break;
      }
    }
    fake.Start(io);
    NoProgress quiet;
    const AgentWriteReport report =
        RunAgentWrite(io, image, quiet, {}, test::OnVirtualClock(clock));
    const bool holds = std::equal(image.begin(), image.end(), fake.flash.begin());
    if (report.fault == TransferFault::None) {
      ++successes;
      EXPECT_TRUE(holds);
      EXPECT_TRUE(report.started);
    }
    EXPECT_TRUE(!report.started || fake.boot_bit);
    EXPECT_TRUE(!fake.boot_bit || (holds && fake.go_ahead) || fake.bit_clears == 0);
  }
  // Most faults are recovered from.
  EXPECT_GT(successes, 175);
}

// After a write of every page the agent expects frame 512, which its refusals name one past the
// numbers of frames ('0' + 16, then 0x60): a go-ahead that came garbled or lost its sync still
// goes again, and the image starts.
TEST(RunAgentWrite, GoAheadAgainAfterEveryPage) {
  const TAB image = test::SampleImage(131072);
  const auto write = [&image](const std::function<void(FakeAgent&)>& arrange) {
    VirtualClock clock;
    FakeAgent fake;
    ScriptedChannel io(clock, fake.Responder());
    arrange(fake);
    fake.Start(io);
    NoProgress quiet;
    const AgentWriteReport report =
        RunAgentWrite(io, image, quiet, {true}, test::OnVirtualClock(clock));
    return std::tuple(report, fake, static_cast<std::int64_t>(io.written.size()));
  };
  // The go-ahead is the last frame, 13 bytes.
  const std::int64_t go_ahead = std::get<2>(write([](FakeAgent&) {})) - 13;
  const struct {
    const char* name;
    std::function<void(FakeAgent&)> arrange;
  } rows[] = {
      {"a flipped bit in the G", [=](FakeAgent& f) { f.flip_at = go_ahead + 4; }},
      {"the G's sync lost",
       [=](FakeAgent& f) {
         f.lose_at = go_ahead;
         f.lose_count = 2;
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto [report, fake, written] = write(row.arrange);
    EXPECT_EQ(report.fault, TransferFault::None);
    EXPECT_EQ(report.written, 512);
    EXPECT_TRUE(report.started);
    EXPECT_TRUE(fake.go_ahead);
    EXPECT_TRUE(fake.boot_bit);
    EXPECT_EQ(fake.commands.substr(fake.commands.size() - 2), "CG");
  }
}

TEST(RunAgentWrite, NothingWithoutA1) {
  VirtualClock clock;
  ScriptedChannel io(clock);
  io.Answer("V");
  RecordingProgress progress;
  const AgentWriteReport report =
      RunAgentWrite(io, test::SampleImage(300), progress, {}, test::OnVirtualClock(clock));
  EXPECT_EQ(report.fault, TransferFault::NoStart);
  EXPECT_TRUE(io.written.empty());
  EXPECT_TRUE(progress.events.empty());
}

}  // namespace
}  // namespace tilmo
