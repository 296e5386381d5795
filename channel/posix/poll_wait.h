// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>

#include "channel/timeout.h"

namespace tilmo {

// What a wait for input saw.
enum class PollResult { Readable, TimedOut, HungUp };

// Waits until the descriptor has input, the far end hung up, or the given number of counter
// ticks (PerfFrequency per second) has passed. The timed reads wait here instead of spinning.
PollResult WaitReadable(int fd, std::int64_t ticks);

// How a timed read loop ended early: the far end closed its side (a read of 0 bytes, or a
// hang-up with nothing left to read), or the system's read failed. The caller then releases
// the descriptor without a drain.
enum class ReadLoss { None, EndOfStream, Failed };

// What a timed read loop got, and why it lost the descriptor, if it did.
struct TimedReadResult {
  std::int32_t got = 0;
  ReadLoss loss = ReadLoss::None;
  int error = 0;  // errno of a failed read
};

// One non-blocking read of up to `count` bytes, as read(2) reports it.
using ReadOnce = ssize_t (*)(int fd, std::uint8_t* data, std::size_t count);

// The channels' read loop: passes of `read_once` for the bytes still missing until the buffer
// is full or the time limit has passed (the deadline taken after the first unfilled pass, a
// reading equal to it still in time), waiting in poll between passes.
TimedReadResult TimedRead(int fd, std::span<std::uint8_t> buffer, Timeout timeout,
                          ReadOnce read_once);

// One non-blocking write of up to `count` bytes, as write(2) reports it.
using WriteOnce = ssize_t (*)(int fd, const std::uint8_t* data, std::size_t count);

// The channels' write: one pass of `write_once`, waiting in poll while the peer's buffer is
// full; the count written, or -1 once the write failed or the peer took nothing for a few
// seconds.
std::int64_t WriteUnlessStalled(int fd, std::span<const std::uint8_t> bytes, WriteOnce write_once);

// Gives a descriptor a number above the standard streams: 0 is the channels' "no handle", and
// 1 and 2 would put calculator bytes on the terminal. Closes the old one; -1 on failure.
int MoveAboveStdStreams(int fd);

}  // namespace tilmo
