// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "protocol/monitor.h"
#include "tests/support/scripted_channel.h"

namespace tilmo::test {

// The monitor's clock on a virtual one: its pauses move that clock instead of waiting.
inline MonitorClock OnVirtualClock(VirtualClock& clock) {
  return {[&clock] { return clock.now; }, VirtualClock::kTicksPerSecond,
          [&clock](int milliseconds) {
            clock.now += std::int64_t{milliseconds} * VirtualClock::kTicksPerSecond / 1000;
          }};
}

}  // namespace tilmo::test
