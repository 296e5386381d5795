// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/byte_queue.h"

#include <algorithm>

#include "sim/spin_wait.h"

namespace tilmo::sim {

// Carries bytes from a sender to a waiting reader, each stamped with the moment it becomes
// readable, so that a paced line keeps its speed. The reader waits in WaitReady and takes the byte
// with Pop, or does both through Next. One mutex guards the state, and the device time kept there
// only moves forward, to the moments of bytes taken and waits run out. Closing lets queued bytes
// drain, while discarding drops them and refuses new ones.
void ByteQueue::Push(std::span<const std::uint8_t> bytes, SimClock::time_point arrived) {
  {
    std::lock_guard lock(mutex_);
    if (discarded_) return;
    // With a byte time of 10 and the last byte ready at 100, two bytes arriving at 95 are ready at
    // 110 and 120.
    for (std::uint8_t byte : bytes) {
      // Paced bytes follow one another at the line's speed, from when they reached us.
      last_ready_ = byte_time_.count() == 0 ? arrived : std::max(arrived, last_ready_) + byte_time_;
      bytes_.push_back({byte, last_ready_});
    }
  }
  changed_.notify_all();
}

void ByteQueue::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

void ByteQueue::Discard() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    discarded_ = true;
    bytes_.clear();
  }
  changed_.notify_all();
}

// Unlike Discard it leaves the queue open, so a reader runs into its deadline instead of seeing
// Closed.
void ByteQueue::Mute() {
  std::lock_guard lock(mutex_);
  discarded_ = true;
  bytes_.clear();
}

void ByteQueue::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

bool ByteQueue::Stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

// The order of the checks matters: a stop beats everything, a ready byte beats a passed deadline,
// and Closed is reported only once the queue is empty.
ByteQueue::Wait ByteQueue::WaitReady(SimClock::time_point deadline) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stopped_) return Wait::Stopped;
    const auto now = SimClock::now();
    if (!bytes_.empty()) {
      if (bytes_.front().ready <= now) return Wait::Ready;
      if (now >= deadline) {
        // Moves to the deadline, not to now, so that a late wake-up adds nothing to the device's
        // time.
        device_time_ = std::max(device_time_, deadline);
        return Wait::Timeout;
      }
      const auto until = std::min(deadline, ChunkDue(bytes_.front().ready, bytes_.back().ready));
      if (until != bytes_.back().ready) {
        changed_.wait_until(lock, until);
        continue;
      }
      // The end of a burst is awaited exactly, since the device answers right after it: the
      // bytes before it are taken while it is still on its way, and the rest is spun.
      if (until - now > kSpinLead) {
        changed_.wait_until(lock, until - kSpinLead);
        continue;
      }
      // Spinning without the lock lets other threads push or stop; the loop then looks at
      // everything afresh.
      lock.unlock();
      SpinUntil(until);
      lock.lock();
      continue;
    }
    if (closed_) return Wait::Closed;
    if (now >= deadline) {
      device_time_ = std::max(device_time_, deadline);
      return Wait::Timeout;
    }
    changed_.wait_until(lock, deadline);
  }
}

// Does not check that the byte is due, so wait for Ready first; an empty queue gives 0.
std::uint8_t ByteQueue::Pop() {
  std::lock_guard lock(mutex_);
  if (bytes_.empty()) return 0;
  const std::uint8_t byte = bytes_.front().byte;
  device_time_ = std::max(device_time_, bytes_.front().ready);
  bytes_.pop_front();
  return byte;
}

ByteQueue::Wait ByteQueue::Next(SimClock::time_point deadline, std::uint8_t& byte) {
  const Wait wait = WaitReady(deadline);
  if (wait == Wait::Ready) byte = Pop();
  return wait;
}

SimClock::time_point ByteQueue::DeviceTime() const {
  std::lock_guard lock(mutex_);
  return device_time_;
}

void ByteQueue::Waited(SimClock::time_point moment) {
  std::lock_guard lock(mutex_);
  device_time_ = std::max(device_time_, moment);
}

bool ByteQueue::SleepUntil(SimClock::time_point deadline) {
  {
    std::unique_lock lock(mutex_);
    // Pushed bytes wake this wait too, but only a stop ends it early.
    changed_.wait_until(lock, deadline - kSpinLead, [&] { return stopped_; });
    if (stopped_) return false;
  }
  SpinUntil(deadline);
  // Catches a stop that came during the spin.
  return !Stopped();
}

// Drops only what has already arrived: paced bytes still on their way stay queued.
void ByteQueue::Purge() {
  std::lock_guard lock(mutex_);
  const auto now = SimClock::now();
  while (!bytes_.empty() && bytes_.front().ready <= now) bytes_.pop_front();
}

}  // namespace tilmo::sim
