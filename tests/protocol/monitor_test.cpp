// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/monitor.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "tests/support/fake_calculator.h"
#include "tests/support/scripted_channel.h"
#include "tests/support/virtual_monitor_clock.h"

namespace tilmo {
namespace {

using test::FakeCalculator;
using test::OnVirtualClock;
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
  FakeCalculator monitor;
  monitor.monitor_answers = false;
  monitor.monitor_replies.assign(c.replies.begin(), c.replies.end());
  ScriptedChannel io(clock, monitor.Responder());
  // Where in the stream each pause fell, and how long it was.
  std::vector<std::pair<std::size_t, int>> pauses;
  MonitorClock monitor_clock = OnVirtualClock(clock);
  monitor_clock.sleep = [&](int milliseconds) {
    pauses.emplace_back(io.written.size(), milliseconds);
  };

  EXPECT_EQ(ConnectMonitor(io, monitor_clock), c.answered);

  std::vector<std::string> expected;
  std::vector<std::pair<std::size_t, int>> expected_pauses;
  for (int i = 0; i < c.attempts; ++i) {
    expected.push_back(kSync);
    expected.emplace_back("N#");
    // A short pause after the sync bytes, a longer one after "N#".
    expected_pauses.emplace_back(5 * i + 3, 1);
    expected_pauses.emplace_back(5 * i + 5, 10);
  }
  EXPECT_EQ(monitor.commands, expected) << "each attempt is the sync bytes, then \"N#\"";
  EXPECT_EQ(pauses, expected_pauses);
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
  EXPECT_FALSE(ConnectMonitor(io, OnVirtualClock(clock)));
  EXPECT_EQ(io.waits, (std::vector<std::int32_t>{1024, 1024, 1024}));
}

TEST(ConnectMonitor, ClosedChannelFailsWithoutWaiting) {
  VirtualClock clock;
  ScriptedChannel io(clock);
  io.fail_write_at = 0;
  EXPECT_FALSE(ConnectMonitor(io, OnVirtualClock(clock)));
  EXPECT_FALSE(io.IsOpen());
  // Only the drain of the failed write's close waits; no attempt does.
  EXPECT_EQ(io.waits, std::vector<std::int32_t>{kDrainTimeout.count()});
}

// A line that never answers but trickles a byte of noise every 0.12 s, each read taking that
// long on the virtual clock.
class TricklingLine final : public TIOObject {
 public:
  explicit TricklingLine(VirtualClock& clock) : clock_(clock) { OpenWithoutHandle(); }
  bool Open(const std::string&) override { return true; }
  std::int32_t Read(std::span<std::uint8_t> buffer, Timeout) override {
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
  EXPECT_FALSE(ConnectMonitor(io, OnVirtualClock(clock)));
  // By bytes alone the three attempts would take 3 x 4096 x 0.12 s, about 25 minutes.
  EXPECT_LE(clock.now, 3 * (kMaxScanTime.count() + 2 * 123 + 11));
}

TEST(ConnectMonitor, AnswersOfEarlierAttemptsAreDiscarded) {
  // Each answer comes behind as much noise as one attempt scans, so the third attempt finds
  // the second one's line end, and its own whole answer is still to come.
  VirtualClock clock;
  FakeCalculator monitor;
  monitor.noise_before_answer = kMaxScanBytes;
  ScriptedChannel io(clock, monitor.Responder());
  EXPECT_TRUE(ConnectMonitor(io, OnVirtualClock(clock)));
  EXPECT_EQ(io.ReadByte(Timeout{0}), -1) << "nothing stale is left for the preparation's reply";
}

const std::vector<std::string> kPreparation = {
    "WFFFFFF60,00000100#", "WFFFFF124,FFFFFFFF#", "WFFFFF080,00000000#",
    "WFFFFF128,00000004#", "wFFFFF84C,4#",        "WFFFFF844,00010000#",
};

TEST(PrepareDevice, SendsTheRegisterWritesAndReadInOrder) {
  VirtualClock clock;
  FakeCalculator monitor;
  monitor.read_reply_bytes = 6;
  ScriptedChannel io(clock, monitor.Responder());
  EXPECT_TRUE(PrepareDevice(io));
  EXPECT_EQ(monitor.commands, kPreparation);
  // Only four bytes are taken: the rest waits for whoever reads next.
  EXPECT_EQ(io.ReadByte(Timeout{0}), 0);
  EXPECT_EQ(io.ReadByte(Timeout{0}), 0);
  EXPECT_EQ(io.ReadByte(Timeout{0}), -1);
}

TEST(PrepareDevice, ShortReadStopsBeforeTheLastWrite) {
  VirtualClock clock;
  FakeCalculator monitor;
  monitor.read_reply_bytes = 3;
  ScriptedChannel io(clock, monitor.Responder());
  EXPECT_FALSE(PrepareDevice(io));
  EXPECT_EQ(monitor.commands,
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
