// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/held_replies.h"

#include <algorithm>
#include <vector>

#include "sim/timer_slack.h"

namespace tilmo::sim {

// Delays bytes by queueing them with a due time and letting a thread of its own write them. Hold
// appends to the queue, WriteLoop takes what is due and passes it to the callback, and Drain waits
// for both to finish. The queue and the flags are shared under one mutex, and changed_ wakes
// whoever waits on them.
HeldReplies::HeldReplies(SimClock::duration hold,
                         std::function<bool(std::span<const std::uint8_t>)> write)
    : hold_(hold), write_(std::move(write)) {
  thread_ = std::thread([this] { WriteLoop(); });
}

HeldReplies::~HeldReplies() {
  Join();
}

void HeldReplies::Join() {
  Stop();
  // A std::thread destroyed while still joinable ends the program, so the destructor comes through
  // here too.
  if (thread_.joinable()) thread_.join();
}

bool HeldReplies::Hold(std::span<const std::uint8_t> bytes, SimClock::time_point first_out,
                       SimClock::duration byte_time, SimClock::duration extra) {
  {
    std::lock_guard lock(mutex_);
    if (failed_ || stopped_) return false;
    auto due = first_out + hold_;
    for (std::uint8_t byte : bytes) {
      auto at = due + extra;
      extra = {};
      // Keeps due times from going backwards. With a hold of 16 ms, 1 ms a byte and 5 ms extra,
      // the first byte is due at 21; the next, by itself due at 17, waits until 21 as well.
      if (!held_.empty()) at = std::max(at, held_.back().due);
      held_.push_back({byte, at});
      due += byte_time;
    }
  }
  changed_.notify_all();
  return true;
}

void HeldReplies::Drain(SimClock::duration margin) {
  std::unique_lock lock(mutex_);
  // Fixed on entry: bytes queued during the wait do not extend it.
  const auto limit = (held_.empty() ? SimClock::now() : held_.back().due) + margin;
  changed_.wait_until(lock, limit,
                      [this] { return (held_.empty() && !writing_) || failed_ || stopped_; });
}

void HeldReplies::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    held_.clear();
  }
  changed_.notify_all();
}

void HeldReplies::WriteLoop() {
  const ExactTimers exact_timers;
  std::vector<std::uint8_t> due_now;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stopped_ || failed_) return;
    if (held_.empty()) {
      changed_.wait(lock);
      continue;
    }
    const auto now = SimClock::now();
    if (held_.front().due > now) {
      changed_.wait_until(lock, ChunkDue(held_.front().due, held_.back().due));
      continue;
    }
    due_now.clear();
    while (!held_.empty() && held_.front().due <= now) {
      due_now.push_back(held_.front().byte);
      held_.pop_front();
    }
    // The queue may already be empty while its last bytes are still being written; without this
    // flag Drain would return too early. The lock is released for the write so that Hold and Stop
    // need not wait for it.
    writing_ = true;
    lock.unlock();
    const bool written = write_(due_now);
    lock.lock();
    writing_ = false;
    if (!written) failed_ = true;
    changed_.notify_all();
  }
}

}  // namespace tilmo::sim
