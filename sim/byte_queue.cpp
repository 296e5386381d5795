#include "sim/byte_queue.h"

#include <algorithm>

namespace tilmo::sim {

void ByteQueue::Push(std::span<const std::uint8_t> bytes) {
  {
    std::lock_guard lock(mutex_);
    if (discarded_) return;
    const auto now = SimClock::now();
    for (std::uint8_t byte : bytes) {
      // Paced bytes follow one another at the line's speed, from when they reached us.
      last_ready_ = byte_time_.count() == 0 ? now : std::max(now, last_ready_) + byte_time_;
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

ByteQueue::Wait ByteQueue::WaitReady(SimClock::time_point deadline) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stopped_) return Wait::Stopped;
    const auto now = SimClock::now();
    if (!bytes_.empty()) {
      if (bytes_.front().ready <= now) return Wait::Ready;
      if (now >= deadline) return Wait::Timeout;
      changed_.wait_until(lock,
                          std::min(deadline, ChunkDue(bytes_.front().ready, bytes_.back().ready)));
      continue;
    }
    if (closed_) return Wait::Closed;
    if (now >= deadline) return Wait::Timeout;
    changed_.wait_until(lock, deadline);
  }
}

std::uint8_t ByteQueue::Pop() {
  std::lock_guard lock(mutex_);
  if (bytes_.empty()) return 0;
  const std::uint8_t byte = bytes_.front().byte;
  bytes_.pop_front();
  return byte;
}

ByteQueue::Wait ByteQueue::Next(SimClock::time_point deadline, std::uint8_t& byte) {
  const Wait wait = WaitReady(deadline);
  if (wait == Wait::Ready) byte = Pop();
  return wait;
}

bool ByteQueue::SleepUntil(SimClock::time_point deadline) {
  std::unique_lock lock(mutex_);
  changed_.wait_until(lock, deadline, [&] { return stopped_; });
  return !stopped_;
}

void ByteQueue::Purge() {
  std::lock_guard lock(mutex_);
  const auto now = SimClock::now();
  while (!bytes_.empty() && bytes_.front().ready <= now) bytes_.pop_front();
}

}  // namespace tilmo::sim
