// The host code's clock for the host download fuzz target. Linked into the target itself, these
// definitions take the place of channel/clock.cpp, which the linker then never takes from the
// channel library: the monitor's pauses between commands cost nothing, so a run takes
// microseconds instead of tens of milliseconds. The download's own timing runs on the
// scripted channel's virtual clock.
#include <chrono>

#include "channel/clock.h"

namespace tilmo {

const std::int64_t PerfFrequency = std::int64_t{std::chrono::steady_clock::period::den} /
                                   std::int64_t{std::chrono::steady_clock::period::num};

std::int64_t PerfCounter() {
  return std::chrono::steady_clock::now().time_since_epoch().count();
}

void SleepMs(int /*milliseconds*/) {}

}  // namespace tilmo
