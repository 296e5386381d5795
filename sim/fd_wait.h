// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <optional>

#include "sim/unique_fd.h"

namespace tilmo::sim {

// A stop request that every wait on a descriptor sees at once: a pipe that becomes readable.
class StopEvent {
 public:
  StopEvent();  // throws std::runtime_error when no pipe can be had
  // Any thread, any number of times; true for the first call only.
  bool Raise();
  bool Raised() const { return raised_; }
  int Fd() const { return read_.Get(); }

 private:
  UniqueFd read_;
  UniqueFd write_;
  std::atomic<bool> raised_{false};
};

// What a wait looks for on a descriptor: the poll events it asks for, and whether what poll
// reports (0: nothing) is what it waits for. Some conditions are the absence of an event (a
// terminal whose host has opened it no longer reports a hang-up).
struct FdCondition {
  int fd = -1;  // none: the wait only sleeps
  short events = 0;
  bool (*ready)(short revents) = nullptr;
};

enum class WaitEnd { Ready, Stopped, TimedOut, Failed };

// A descriptor that keeps reporting what its condition does not take is looked at again this
// often, so that the wait neither spins nor misses the change.
inline constexpr std::chrono::milliseconds kRecheckInterval{20};

// The one wait of the servers and the line: until the condition holds, the stop event is
// raised, or the limit has passed (none: no limit).
WaitEnd WaitFor(const FdCondition& condition, const StopEvent& stop,
                std::optional<std::chrono::milliseconds> limit);
// Sleeps for `limit`; false when the stop came first.
bool SleepUnlessStopped(const StopEvent& stop, std::chrono::milliseconds limit);

}  // namespace tilmo::sim
