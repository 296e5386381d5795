// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

namespace tilmo {

// Ticks per second of the host's monotonic counter, read once at start-up.
extern const std::int64_t PerfFrequency;

// The monotonic counter, in PerfFrequency ticks per second.
std::int64_t PerfCounter();

// Seconds from an earlier reading of the counter to now.
inline double SecondsSince(std::int64_t start) {
  return static_cast<double>(PerfCounter() - start) / static_cast<double>(PerfFrequency);
}

// Blocks the calling thread for the given number of milliseconds.
void SleepMs(int milliseconds);

}  // namespace tilmo
