// SPDX-License-Identifier: GPL-2.0-or-later
#include "channel/trace_io.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/support/scripted_channel.h"

namespace tilmo {
namespace {

// The trace as the sink received it, a line each.
struct Log {
  std::vector<std::string> lines;
  TraceSink Sink() {
    // The lambda holds a pointer to this Log, so the Log must outlive the channel that uses it;
    // the tests declare it first for that reason. Each view is copied into a string, so the line
    // stays valid after the call.
    return [this](std::string_view line) { lines.emplace_back(line); };
  }
  std::string Text() const {
    std::string text;
    for (const std::string& line : lines) text += line + '\n';
    return text;
  }
};

// "+<spaces><digits>.<3 digits> ms " followed by `rest`, the time delta's format.
bool IsTimedLine(const std::string& line, std::string_view rest) {
  // `i` moves through the line as each part matches. For "+  12.345 ms > 80" it passes the plus,
  // the spaces, "12", the point and "345", leaving " ms > 80" to compare with `rest`.
  std::size_t i = 0;
  if (line.empty() || line[i++] != '+') return false;
  while (i < line.size() && line[i] == ' ') ++i;
  const std::size_t digits = i;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
  // `i` still at `digits` means that no digit stood before the point, so "+.345 ms" is rejected.
  if (i == digits || i >= line.size() || line[i++] != '.') return false;
  for (int n = 0; n < 3; ++n) {
    if (i >= line.size() || !std::isdigit(static_cast<unsigned char>(line[i++]))) return false;
  }
  return line.substr(i) == " ms " + std::string(rest);
}

TEST(TraceIO, LogsEveryByteBothWaysAndPassesThemOn) {
  test::VirtualClock clock;
  auto inner = std::make_unique<test::ScriptedChannel>(
      clock, [](test::ScriptedChannel& far, std::span<const std::uint8_t>) { far.Answer("\n\r"); });
  // Moving the unique_ptr hands over ownership but does not move the object, so this reference
  // stays valid for as long as `io` keeps the channel.
  test::ScriptedChannel& far = *inner;
  Log log;
  TTraceIO io(std::move(inner), log.Sink());
  ASSERT_TRUE(io.IsOpen());

  SendString(io, "\x80\x80#");
  EXPECT_EQ(io.ReadByte(Timeout{1024}), '\n');
  EXPECT_EQ(io.ReadByte(Timeout{1024}), '\r');
  EXPECT_EQ(io.ReadByte(Timeout{1024}), -1);  // silence logs nothing
  EXPECT_EQ(far.WrittenText(), "\x80\x80#");
  io.Annotate("interrupted");

  // One write of three bytes gives one line, two single-byte reads give two, and the note gives
  // the fourth; the read that timed out adds none.
  ASSERT_EQ(log.lines.size(), 4u) << log.Text();
  EXPECT_TRUE(IsTimedLine(log.lines[0], "> 80 80 23")) << log.lines[0];
  EXPECT_TRUE(IsTimedLine(log.lines[1], "< 0a")) << log.lines[1];
  EXPECT_TRUE(IsTimedLine(log.lines[2], "< 0d")) << log.lines[2];
  // A note is logged without a time, so the whole line can be compared exactly.
  EXPECT_EQ(log.lines[3], "# interrupted");
  EXPECT_EQ(io.EndCause().end, ChannelEnd::Open);
}

TEST(TraceIO, FollowsTheInnerChannelWhenItClosesAndTakesOverItsCause) {
  test::VirtualClock clock;
  auto inner = std::make_unique<test::ScriptedChannel>(clock);
  test::ScriptedChannel& far = *inner;
  // The far end hangs up once its two queued bytes are taken, so a read of four returns 2 and
  // finds the channel ended.
  far.hang_up_when_empty = true;
  far.Answer("ab");
  Log log;
  TTraceIO io(std::move(inner), log.Sink());
  std::uint8_t four[4] = {};
  EXPECT_EQ(io.Read(four, Timeout{1024}), 2);
  EXPECT_FALSE(io.IsOpen());
  EXPECT_EQ(io.EndCause().end, ChannelEnd::HungUp);
  EXPECT_EQ(far.releases, 1);
  io.WriteByte(0x43);  // a closed channel sends nothing
  EXPECT_TRUE(far.written.empty());
  io.Close();
  // The two lines are searched for as one piece, which proves that the bytes were logged just
  // before the cause. A search is used because the time in front of "< 61 62" is not fixed here.
  EXPECT_NE(log.Text().find("< 61 62\nclosed: the other end hung up\n"), std::string::npos)
      << log.Text();
  EXPECT_EQ(log.lines.back(), "closed: the other end hung up");  // said once
}

TEST(TraceIO, AFailedWriteClosesBothAndCloseReleasesOnce) {
  test::VirtualClock clock;
  auto inner = std::make_unique<test::ScriptedChannel>(clock);
  test::ScriptedChannel& far = *inner;
  // Counted from zero, as the steps below show: the first write succeeds and the second one fails.
  far.fail_write_at = 1;
  Log log;
  {
    TTraceIO io(std::move(inner), log.Sink());
    io.WriteByte(1);
    EXPECT_TRUE(io.IsOpen());
    io.WriteByte(2);
    EXPECT_FALSE(io.IsOpen());
    EXPECT_EQ(io.EndCause().end, ChannelEnd::WriteFailed);
    EXPECT_EQ(far.releases, 1);
    io.Close();
    // The failed write already released the inner channel, so an explicit Close must not release
    // it again.
    EXPECT_EQ(far.releases, 1);
  }
  // Checked after the block, when the destructor of `io` has run too: the cause of the failure is
  // still the last line.
  EXPECT_EQ(log.lines.back(), "closed: a write to the connection failed") << log.Text();
}

TEST(TraceIO, AHostCloseIsTracedAsSuch) {
  test::VirtualClock clock;
  Log log;
  {
    TTraceIO io(std::make_unique<test::ScriptedChannel>(clock), log.Sink());
    io.Close();
    EXPECT_EQ(io.EndCause().end, ChannelEnd::ClosedByHost);
  }
  // With nothing queued at the far end there is no line of drained bytes, and the closing line
  // carries no time.
  EXPECT_EQ(log.Text(), "closed: the connection was closed\n");
}

TEST(TraceIO, ACloseWaitsForSilenceOnceAndLogsWhatItDrained) {
  // The same late bytes behind a bare channel and behind a trace: the trace adds no wait.
  test::VirtualClock clock;
  // Sets the reference: the waits that a close needs for these four bytes without a trace around
  // it.
  test::ScriptedChannel bare(clock);
  bare.Answer("late");
  bare.Close();

  auto inner = std::make_unique<test::ScriptedChannel>(clock);
  test::ScriptedChannel& far = *inner;
  far.Answer("late");
  Log log;
  TTraceIO io(std::move(inner), log.Sink());
  io.Close();
  // Equal counts show that only one of the two layers waits for silence; if both did, the traced
  // close would wait more often.
  EXPECT_EQ(far.waits, bare.waits);
  EXPECT_EQ(far.releases, 1);
  ASSERT_EQ(log.lines.size(), 2u) << log.Text();
  // "late" is 6c 61 74 65 in hex: bytes discarded by the close still appear in the trace, ahead of
  // the closing line.
  EXPECT_TRUE(IsTimedLine(log.lines[0], "< 6c 61 74 65")) << log.lines[0];
  EXPECT_EQ(log.lines[1], "closed: the connection was closed");
}

}  // namespace
}  // namespace tilmo
