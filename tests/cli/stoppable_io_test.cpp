// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/stoppable_io.h"

#include <gtest/gtest.h>

#include <csignal>
#include <numeric>
#include <string>
#include <vector>

#include "channel/trace_io.h"
#include "tests/support/scripted_channel.h"

namespace tilmo::cli {
namespace {

using tilmo::test::ScriptedChannel;
using tilmo::test::VirtualClock;

// Checks a channel wrapper that cuts long reads into short slices and asks a callback for a stop
// signal between them. A scripted channel on a virtual clock plays the far end, so the slices and
// the moment of the stop can be checked exactly without real waiting. Once a stop is seen, the
// wrapper closes the channel and later writes send nothing.
TEST(StoppableIO, ReadsWaitInShortSlicesThatAddUpToTheLimit) {
  VirtualClock clock;
  auto inner = std::make_unique<ScriptedChannel>(clock);
  // The reference is taken before the pointer is moved away; it stays valid because the wrapper
  // then owns the same object.
  ScriptedChannel& far = *inner;
  TStoppableIO io(std::move(inner), [] { return 0; });
  EXPECT_EQ(io.ReadByte(Timeout{1024}), -1);
  ASSERT_FALSE(far.waits.empty());
  for (const std::int32_t wait : far.waits) EXPECT_LE(wait, kStopCheckTimeout.count());
  EXPECT_EQ(std::accumulate(far.waits.begin(), far.waits.end(), 0), 1024);

  // Bytes that are there come at once; a zero limit still reads once.
  far.waits.clear();
  far.Answer("abc");
  std::uint8_t two[2] = {};
  EXPECT_EQ(io.Read(two, Timeout{1024}), 2);
  EXPECT_EQ(io.ReadByte(Timeout{0}), 'c');
  EXPECT_TRUE(far.waits.empty());
  EXPECT_EQ(io.ReadByte(Timeout{0}), -1);
  EXPECT_EQ(far.waits.size(), 1u);
  EXPECT_TRUE(io.IsOpen());
}

TEST(StoppableIO, AStopClosesTheChannelWithinASliceAndNotesItInTheTrace) {
  VirtualClock clock;
  auto inner = std::make_unique<ScriptedChannel>(clock);
  ScriptedChannel& far = *inner;
  std::vector<std::string> trace;
  auto traced = std::make_unique<TTraceIO>(
      std::move(inner), [&trace](std::string_view line) { trace.emplace_back(line); });
  // The request is there from the fourth look on: after three slices.
  int asked = 0;
  std::int64_t asked_at = -1;
  const auto stop = [&] {
    if (++asked < 4) return 0;
    // Only the first look that reports the stop sets the time, so later looks cannot shift it.
    if (asked_at < 0) asked_at = clock.now;
    return SIGINT;
  };
  int stops = 0;
  TStoppableIO io(std::move(traced), stop, [&stops] { ++stops; });

  EXPECT_EQ(io.ReadByte(Timeout{1024}), -1);
  EXPECT_FALSE(io.IsOpen());
  EXPECT_EQ(io.EndCause().end, ChannelEnd::ClosedByHost);
  EXPECT_EQ(far.releases, 1);
  EXPECT_EQ(stops, 1);
  // Seen after three slices, and closed (drains included) well before the second asked for.
  EXPECT_EQ(asked_at, 3 * (kStopCheckTimeout.count() + 1));
  EXPECT_LT(clock.now, 1024);
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(trace[0], "# stopped by SIGINT");
  EXPECT_EQ(trace[1], "closed: the connection was closed");

  io.WriteByte(0x43);
  EXPECT_TRUE(far.written.empty());
  // The write after the close must not run the stop callback a second time.
  EXPECT_EQ(stops, 1);
}

TEST(StoppableIO, AStopBeforeAWriteSendsNothing) {
  VirtualClock clock;
  auto inner = std::make_unique<ScriptedChannel>(clock);
  ScriptedChannel& far = *inner;
  // The stop is there from the first look, so not even the first byte of the string may go out.
  TStoppableIO io(std::move(inner), [] { return SIGTERM; });
  SendString(io, "N#");
  EXPECT_TRUE(far.written.empty());
  EXPECT_FALSE(io.IsOpen());
}

TEST(StoppableIO, TakesOverTheCauseOfALostLine) {
  VirtualClock clock;
  auto inner = std::make_unique<ScriptedChannel>(clock);
  // The queued byte is still delivered first; the hang-up shows only on the read that finds
  // nothing left.
  inner->hang_up_when_empty = true;
  inner->Answer("Y");
  TStoppableIO io(std::move(inner), [] { return 0; });
  EXPECT_EQ(io.ReadByte(Timeout{1024}), 'Y');
  EXPECT_EQ(io.ReadByte(Timeout{1024}), -1);
  EXPECT_FALSE(io.IsOpen());
  EXPECT_EQ(io.EndCause().end, ChannelEnd::HungUp);
}

}  // namespace
}  // namespace tilmo::cli
