// SPDX-License-Identifier: GPL-2.0-or-later
// The line's timing as the host sees it: a paced line never delivers a byte before its bits
// could have crossed, and a reply delay holds every byte to the host back by at least the delay.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/sim/wire.h"

namespace tilmo::sim::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// "N#", then a read of 32 bytes (0x20): 32 bytes back after the line end, in one burst.
const std::string kExchange = std::string(40, '\x80') + "#N#wFFFFF400,20#";
// "N#", then eight reads of a flash word: 32 bytes back, each word as its command is in.
const std::string kFlashReads = std::string(40, '\x80') +
                                "#N#w00100000,4#w00100004,4#w00100008,4#w0010000C,4#"
                                "w00100010,4#w00100014,4#w00100018,4#w0010001C,4#";
constexpr std::size_t kAnswer = 2 + 32;

TEST(LineTiming, APacedLineTakesItsBitTimesBothWays) {
  struct Case {
    int baud;
    int latency_ms;
    const std::string& exchange;
    std::size_t last_burst;  // the bytes of the last answer, clocked out after the last command
  };
  for (const Case& c : {Case{9600, 0, kExchange, 32}, Case{19200, 0, kExchange, 32},
                        Case{9600, 20, kExchange, 32}, Case{19200, 0, kFlashReads, 4}}) {
    SCOPED_TRACE(std::to_string(c.baud) + " baud, latency " + std::to_string(c.latency_ms) + ", " +
                 std::to_string(c.last_burst) + " bytes last");
    Options options;
    options.baud = c.baud;
    options.latency_ms = c.latency_ms;
    VirtualCalculator calculator(options);
    Wire wire(calculator);
    const auto sent = Clock::now();
    wire.Send(c.exchange);
    const auto answer = wire.Receive(kAnswer);
    const auto took = Clock::now() - sent;
    ASSERT_EQ(answer.size(), kAnswer);
    EXPECT_EQ(answer[0], '\n');
    EXPECT_EQ(answer[1], '\r');
    // Ten bits a byte: the last answer follows the whole exchange (earlier answers may cross
    // while later commands still come in), and the delay holds its last byte once.
    const auto line = std::chrono::duration<double>(
        10.0 * static_cast<double>(c.exchange.size() + c.last_burst) / c.baud);
    EXPECT_GE(took, line + std::chrono::milliseconds(c.latency_ms));
  }
}

TEST(LineTiming, AReplyDelayHoldsEveryAnswerBackOnAnInstantLine) {
  Options options;
  options.latency_ms = 60;
  VirtualCalculator calculator(options);
  Wire wire(calculator);
  for (int round = 0; round < 3; ++round) {
    const auto sent = Clock::now();
    wire.Send(round == 0 ? "\x80\x80#N#" : "N#");
    const auto answer = wire.Receive(2);
    const auto took = Clock::now() - sent;
    ASSERT_EQ(answer.size(), 2u) << "round " << round;
    EXPECT_GE(took, 60ms) << "round " << round;
  }
  // Nothing is held back for ever: the session still ends as the host closes.
  wire.CloseHost();
  ASSERT_TRUE(wire.WaitForEnd(5s));
  EXPECT_EQ(wire.Finish().ended_by, SessionEnd::Closed);
}

}  // namespace
}  // namespace tilmo::sim::test
