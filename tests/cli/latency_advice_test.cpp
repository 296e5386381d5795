// SPDX-License-Identifier: GPL-2.0-or-later
// The advice the client gives for a USB adapter that holds replies back.
#include "cli/latency_advice.h"

#include <gtest/gtest.h>

namespace tilmo::cli {
namespace {

TEST(LatencyAdvice, NamesTheFileTheCostAndTheCure) {
  const LatencyTimer slow{"/sys/class/tty/ttyUSB0/device/latency_timer", 16};
  EXPECT_EQ(LatencyTimerWarning(slow),
            "the USB adapter holds replies up to 16 ms "
            "(/sys/class/tty/ttyUSB0/device/latency_timer): two waits a page, about 16 s for a "
            "full image; as root: echo 1 > /sys/class/tty/ttyUSB0/device/latency_timer");
  EXPECT_EQ(LatencyTimerWarning({"/x/latency_timer", 1}), "");
  EXPECT_EQ(LatencyTimerWarning({"/x/latency_timer", 0}), "");
}

}  // namespace
}  // namespace tilmo::cli
