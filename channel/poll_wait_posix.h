#pragma once

#include <cstdint>

namespace tilmo {

// What a wait for input saw.
enum class PollResult { Readable, TimedOut, HungUp };

// Waits until the descriptor has input, the far end hung up, or the given number of counter
// ticks (PerfFrequency per second) has passed. The timed reads wait here instead of spinning.
PollResult WaitReadable(int fd, std::int64_t ticks);

// Gives a descriptor a number above the standard streams: 0 is the channels' "no handle", and
// 1 and 2 would put calculator bytes on the terminal. Closes the old one; -1 on failure.
int MoveAboveStdStreams(int fd);

}  // namespace tilmo
