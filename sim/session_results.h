// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "sim/summary.h"

namespace tilmo::sim {

// What a server's background thread tells the test or the command line that waits on it: the
// summary of each session as it ends, whether a stop was asked for, and when it has finished.
class SessionResults {
 public:
  // True for the first request only.
  bool RequestStop();
  bool Stopping() const;
  // Hands over a session's summary; true when the server should serve another one. When it
  // should not, the server counts as finished in the same step, so that whoever gets this
  // summary also sees the server finished.
  bool Record(Summary summary, bool last);
  // For a server that ends without a session to record (stopped, or its line failed).
  void Finish();

  // The summary of the next session to end (in the order they ended), or nothing when none
  // ended within the limit.
  std::optional<Summary> Wait(std::chrono::milliseconds limit);
  bool Finished() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable ended_;
  std::deque<Summary> ready_;
  bool finished_ = false;
  bool stopping_ = false;
};

}  // namespace tilmo::sim
