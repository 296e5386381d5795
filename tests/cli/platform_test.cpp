// SPDX-License-Identifier: GPL-2.0-or-later
// The client's OS layer where the client's own tests do not reach it.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "platform/stop_signals.h"

namespace tilmo::platform {
namespace {

TEST(StopSignals, TheFirstSignalIsTheRequestAndARepeatAtOnceIsTheSame) {
  EXPECT_EQ(SignalName(SIGINT), "SIGINT");
  EXPECT_EQ(SignalName(SIGTERM), "SIGTERM");
  {
    const StopSignals signals;
    EXPECT_EQ(StopSignals::Received(), 0);
    ASSERT_EQ(std::raise(SIGTERM), 0);
    ASSERT_EQ(std::raise(SIGINT), 0);  // within a moment of the first: the same request
    EXPECT_EQ(StopSignals::Received(), SIGTERM);
  }
  // The handlers in place before are back.
  struct sigaction now {};
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace tilmo::platform
