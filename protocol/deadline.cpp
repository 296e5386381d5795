// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/deadline.h"

#include <algorithm>
#include <cstdint>

namespace tilmo {

// Keeps a reference to the clock, so the clock must outlive the deadline.
Deadline::Deadline(const MonitorClock& clock, Timeout limit)
    : clock_(clock), deadline_(limit, clock.ticks_per_second) {
  deadline_.Start(clock.now());
}

bool Deadline::Passed() const {
  return deadline_.Passed(clock_.now());
}

Timeout Deadline::Left() const {
  const std::int64_t ticks = deadline_.Remaining(clock_.now());
  // Rounded up so that a last tick never becomes a zero timeout: at 1000 units and 300 ticks a
  // second, one tick gives 1299 / 300 = 4, not 3.
  const std::int64_t units = (ticks * Timeout::period::den + clock_.ticks_per_second - 1) /
                             std::max<std::int64_t>(clock_.ticks_per_second, 1);
  return Timeout{static_cast<std::int32_t>(std::min<std::int64_t>(units, INT32_MAX))};
}

}  // namespace tilmo
