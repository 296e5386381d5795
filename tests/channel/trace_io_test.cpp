#include "channel/trace_io.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "tests/support/scripted_channel.h"

namespace tilmo {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(TraceIO, LogsEveryByteBothWaysAndPassesThemOn) {
  test::VirtualClock clock;
  auto inner = std::make_unique<test::ScriptedChannel>(
      clock, [](test::ScriptedChannel& far, std::span<const std::uint8_t>) { far.Answer("\n\r"); });
  test::ScriptedChannel& far = *inner;
  std::ostringstream log;
  TTraceIO io(std::move(inner), log);
  ASSERT_TRUE(io.IsOpen());

  SendString(io, "\x80\x80#");
  EXPECT_EQ(io.ReadByte(1024), '\n');
  EXPECT_EQ(io.ReadByte(1024), '\r');
  EXPECT_EQ(io.ReadByte(1024), -1);  // silence logs nothing
  EXPECT_EQ(far.WrittenText(), "\x80\x80#");

  const auto lines = Lines(log.str());
  ASSERT_EQ(lines.size(), 3u) << log.str();
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\+ *[0-9]+\.[0-9]{3} ms > 80 80 23)")))
      << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\+ *[0-9]+\.[0-9]{3} ms < 0a)")))
      << lines[1];
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(\+ *[0-9]+\.[0-9]{3} ms < 0d)")))
      << lines[2];
}

TEST(TraceIO, FollowsTheInnerChannelWhenItCloses) {
  test::VirtualClock clock;
  auto inner = std::make_unique<test::ScriptedChannel>(clock);
  test::ScriptedChannel& far = *inner;
  far.hang_up_when_empty = true;
  far.Answer("ab");
  std::ostringstream log;
  TTraceIO io(std::move(inner), log);
  std::uint8_t four[4] = {};
  EXPECT_EQ(io.Read(four, 1024), 2);
  EXPECT_FALSE(io.IsOpen());
  EXPECT_EQ(far.releases, 1);
  io.WriteByte(0x43);  // a closed channel sends nothing
  EXPECT_TRUE(far.written.empty());
  EXPECT_NE(log.str().find("< 61 62\nclosed\n"), std::string::npos) << log.str();
}

TEST(TraceIO, AFailedWriteClosesBothAndCloseReleasesOnce) {
  test::VirtualClock clock;
  auto inner = std::make_unique<test::ScriptedChannel>(clock);
  test::ScriptedChannel& far = *inner;
  far.fail_write_at = 1;
  std::ostringstream log;
  {
    TTraceIO io(std::move(inner), log);
    io.WriteByte(1);
    EXPECT_TRUE(io.IsOpen());
    io.WriteByte(2);
    EXPECT_FALSE(io.IsOpen());
    EXPECT_EQ(far.releases, 1);
    io.Close();
  }
}

}  // namespace
}  // namespace tilmo
