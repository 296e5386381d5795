#include "protocol/monitor.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "tests/support/scripted_channel.h"

namespace tilmo {
namespace {

using test::ScriptedChannel;
using test::VirtualClock;

const std::string kSync("\x80\x80#", 3);

struct ScanCase {
  const char* name;
  std::vector<std::string> replies;  // what the monitor sends after each "N#"
  bool answered;
  int attempts;
};

class ConnectMonitorScan : public testing::TestWithParam<ScanCase> {};

TEST_P(ConnectMonitorScan, AnswersOnlyToLineFeedThenCarriageReturn) {
  const ScanCase& c = GetParam();
  VirtualClock clock;
  std::size_t attempt = 0;
  ScriptedChannel io(clock, [&](ScriptedChannel& far, std::span<const std::uint8_t> bytes) {
    if (std::string(bytes.begin(), bytes.end()) != "N#") return;
    if (attempt < c.replies.size()) far.Answer(c.replies[attempt]);
    ++attempt;
  });

  EXPECT_EQ(ConnectMonitor(io), c.answered);

  std::vector<std::vector<std::uint8_t>> expected;
  for (int i = 0; i < c.attempts; ++i) {
    expected.emplace_back(kSync.begin(), kSync.end());
    expected.push_back({'N', '#'});
  }
  EXPECT_EQ(io.writes, expected) << "each attempt is the sync write, then \"N#\"";
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ConnectMonitorScan,
    testing::Values(ScanCase{"LfCr", {"\n\r"}, true, 1},
                    ScanCase{"NoiseThenLfCr", {"RomBoot 1.0\n\r"}, true, 1},
                    ScanCase{"SilenceTwiceThenLfCr", {"", "", "\n\r"}, true, 3},
                    // The byte after a line feed is dropped unscanned: LF LF CR is no answer.
                    ScanCase{"LfLfCr", {"\n\n\r", "\n\n\r", "\n\n\r"}, false, 3},
                    ScanCase{"LfLfCrThenLfCr", {"\n\n\r\n\r"}, true, 1},
                    ScanCase{"CrLf", {"\r\n", "\r\n", "\r\n"}, false, 3},
                    ScanCase{"LfThenSilence", {"\n", "\n", "\n"}, false, 3},
                    ScanCase{"Silence", {}, false, 3},
                    // A line that never stops talking still ends each attempt.
                    ScanCase{
                        "EndlessNoise",
                        {std::string(3 * kMaxScanBytes, 'x'), std::string(3 * kMaxScanBytes, 'x'),
                         std::string(3 * kMaxScanBytes, 'x')},
                        false,
                        3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConnectMonitor, SilenceCostsThreeOneSecondWaits) {
  VirtualClock clock;
  ScriptedChannel io(clock);
  EXPECT_FALSE(ConnectMonitor(io));
  EXPECT_EQ(io.waits, (std::vector<std::int32_t>{1024, 1024, 1024}));
}

TEST(ConnectMonitor, ClosedChannelFailsWithoutWaiting) {
  VirtualClock clock;
  ScriptedChannel io(clock);
  io.fail_write_at = 0;
  EXPECT_FALSE(ConnectMonitor(io));
  EXPECT_FALSE(io.IsOpen());
  // Only the drain of the failed write's close waits; no attempt does.
  EXPECT_EQ(io.waits, std::vector<std::int32_t>{kDrainTimeout});
}

// A line that never answers but trickles a byte of noise every 0.12 s, each read taking that
// long on the virtual clock.
class TricklingLine final : public TIOObject {
 public:
  explicit TricklingLine(VirtualClock& clock) : clock_(clock) { OpenWithoutHandle(); }
  bool Open(const std::string&) override { return true; }
  std::int32_t Read(std::span<std::uint8_t> buffer, std::int32_t) override {
    if (buffer.empty()) return 0;
    clock_.now += 123;
    buffer[0] = 'x';
    return 1;
  }

 protected:
  std::int64_t WriteSome(std::span<const std::uint8_t> bytes) override {
    return static_cast<std::int64_t>(bytes.size());
  }

 private:
  VirtualClock& clock_;
};

TEST(ConnectMonitor, TricklingLineIsGivenUpInBoundedTime) {
  VirtualClock clock;
  TricklingLine io(clock);
  EXPECT_FALSE(ConnectMonitor(io, {[&clock] { return clock.now; }, 1024}));
  // By bytes alone the three attempts would take 3 x 4096 x 0.12 s, about 25 minutes.
  EXPECT_LE(clock.now, 3 * (kMaxScanTime + 2 * 123));
}

TEST(ConnectMonitor, AnswersOfEarlierAttemptsAreDiscarded) {
  // Each answer comes behind as much noise as one attempt scans, so the third attempt finds
  // the second one's line end, and its own whole answer is still to come.
  VirtualClock clock;
  ScriptedChannel io(clock, [](ScriptedChannel& far, std::span<const std::uint8_t> bytes) {
    if (std::string(bytes.begin(), bytes.end()) == "N#") {
      far.Answer(std::string(kMaxScanBytes, 'x') + "\n\r");
    }
  });
  EXPECT_TRUE(ConnectMonitor(io, {[&clock] { return clock.now; }, 1024}));
  EXPECT_EQ(io.ReadByte(0), -1) << "nothing stale is left for the preparation's reply";
}

const std::vector<std::string> kPreparation = {
    "WFFFFFF60,00000100#", "WFFFFF124,FFFFFFFF#", "WFFFFF080,00000000#",
    "WFFFFF128,00000004#", "wFFFFF84C,4#",        "WFFFFF844,00010000#",
};

std::vector<std::string> WritesAsText(const ScriptedChannel& io) {
  std::vector<std::string> texts;
  for (const auto& w : io.writes) texts.emplace_back(w.begin(), w.end());
  return texts;
}

TEST(PrepareDevice, SendsTheRegisterWritesAndReadInOrder) {
  VirtualClock clock;
  ScriptedChannel io(clock, [](ScriptedChannel& far, std::span<const std::uint8_t> bytes) {
    if (std::string(bytes.begin(), bytes.end()) == "wFFFFF84C,4#") far.Answer("\x01\x02\x03\x04XY");
  });
  EXPECT_TRUE(PrepareDevice(io));
  EXPECT_EQ(WritesAsText(io), kPreparation);
  // Only four bytes are taken: the rest waits for whoever reads next.
  EXPECT_EQ(io.ReadByte(0), 'X');
  EXPECT_EQ(io.ReadByte(0), 'Y');
}

TEST(PrepareDevice, ShortReadStopsBeforeTheLastWrite) {
  VirtualClock clock;
  ScriptedChannel io(clock, [](ScriptedChannel& far, std::span<const std::uint8_t> bytes) {
    if (std::string(bytes.begin(), bytes.end()) == "wFFFFF84C,4#") far.Answer("abc");
  });
  EXPECT_FALSE(PrepareDevice(io));
  EXPECT_EQ(WritesAsText(io),
            std::vector<std::string>(kPreparation.begin(), kPreparation.end() - 1));
}

TEST(MonitorCommands, NumbersAreEightUpperCaseHexDigits) {
  EXPECT_EQ(WriteCommand(0xFFFFF124, 0xFFFFFFFF), "WFFFFF124,FFFFFFFF#");
  EXPECT_EQ(ReceiveCommand(0x00200B40, 0x180), "S00200B40,00000180#");
  EXPECT_EQ(ReceiveCommand(0x80000000, 0), "S80000000,00000000#");
  EXPECT_EQ(GoCommand(0x00200B40), "G00200B40#");
}

}  // namespace
}  // namespace tilmo
