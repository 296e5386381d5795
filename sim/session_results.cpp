#include "sim/session_results.h"

namespace tilmo::sim {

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

bool SessionResults::Record(Summary summary, bool once) {
  std::lock_guard lock(mutex_);
  last_ = std::move(summary);
  ended_.notify_all();
  return !once && !stopping_;
}

void SessionResults::Finish() {
  std::lock_guard lock(mutex_);
  finished_ = true;
  ended_.notify_all();
}

std::optional<Summary> SessionResults::Wait(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  ended_.wait_for(lock, limit, [&] { return last_.has_value() || finished_; });
  std::optional<Summary> summary = std::move(last_);
  last_.reset();
  return summary;
}

bool SessionResults::Finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

}  // namespace tilmo::sim
