// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <chrono>
#include <thread>

namespace tilmo::sim {

// A thread put to sleep wakes some tens of microseconds after its deadline, and on a paced line
// that lateness adds up page after page. Where a byte is due to the microsecond, the last
// stretch of the wait is spent awake, giving way to any other thread that wants to run.
inline constexpr std::chrono::microseconds kSpinLead{100};

inline void SpinUntil(std::chrono::steady_clock::time_point until) {
  while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
}

}  // namespace tilmo::sim
