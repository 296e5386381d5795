// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <sys/prctl.h>

namespace tilmo::sim {

// Paced waits end a few tens of microseconds apart; the system's default slack (50 us) would
// make each of them that much late, a page a few of them. While this lives, the thread's
// timers end as asked; the slack it had comes back afterwards.
class ExactTimers {
 public:
  ExactTimers() : before_(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0)) {
    prctl(PR_SET_TIMERSLACK, 1, 0, 0, 0);
  }
  ~ExactTimers() {
    if (before_ > 0) prctl(PR_SET_TIMERSLACK, before_, 0, 0, 0);
  }
  ExactTimers(const ExactTimers&) = delete;
  ExactTimers& operator=(const ExactTimers&) = delete;

 private:
  int before_;
};

}  // namespace tilmo::sim
