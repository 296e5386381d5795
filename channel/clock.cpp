// SPDX-License-Identifier: GPL-2.0-or-later
#include "channel/clock.h"

#include <chrono>
#include <thread>

namespace tilmo {

namespace {
using Clock = std::chrono::steady_clock;

std::int64_t ReadPerfFrequency() {
  // The period is seconds per tick as num/den, so its inverse is ticks per second: 1/1000 would
  // give 1000.
  return std::int64_t{Clock::period::den} / std::int64_t{Clock::period::num};
}
}  // namespace

const std::int64_t PerfFrequency = ReadPerfFrequency();

std::int64_t PerfCounter() {
  // The clock's starting point is unspecified; only differences between readings mean anything.
  return Clock::now().time_since_epoch().count();
}

void SleepMs(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace tilmo
