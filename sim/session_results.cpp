// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/session_results.h"

namespace tilmo::sim {

// One mutex guards the queue of summaries and both flags. The serving thread fills the queue
// through Record, or ends with Finish, and both wake whoever blocks in Wait. A stop request only
// sets its flag and wakes no waiter.
bool SessionResults::RequestStop() {
  std::lock_guard lock(mutex_);
  if (stopping_) return false;
  stopping_ = true;
  return true;
}

bool SessionResults::Stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

bool SessionResults::Record(Summary summary, bool last) {
  std::lock_guard lock(mutex_);
  ready_.push_back(std::move(summary));
  const bool again = !last && !stopping_;
  if (!again) finished_ = true;
  ended_.notify_all();
  return again;
}

void SessionResults::Finish() {
  std::lock_guard lock(mutex_);
  finished_ = true;
  ended_.notify_all();
}

std::optional<Summary> SessionResults::Wait(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // A summary still queued is handed out even after finishing; an empty queue here means a timeout
  // or a finished server.
  ended_.wait_for(lock, limit, [&] { return !ready_.empty() || finished_; });
  if (ready_.empty()) return std::nullopt;
  Summary summary = std::move(ready_.front());
  ready_.pop_front();
  return summary;
}

bool SessionResults::Finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

}  // namespace tilmo::sim
