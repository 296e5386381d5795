// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "channel/read_deadline.h"
#include "channel/timeout.h"
#include "protocol/monitor.h"

namespace tilmo {

// A time limit on the monitor's clock, running from when it is made: the one deadline of the
// protocol's waits (the scan for the monitor's answer, the noise-skipping reply waits).
class Deadline {
 public:
  Deadline(const MonitorClock& clock, Timeout limit);

  bool Passed() const;
  // What is left, as a read's time limit (rounded up; zero once the deadline has passed).
  Timeout Left() const;

 private:
  const MonitorClock& clock_;
  ReadDeadline deadline_;
};

}  // namespace tilmo
