// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

#include "channel/timeout.h"

namespace tilmo {

// The time limit of a channel read, turned into counter ticks once; the deadline itself is
// only taken after a first pass that did not fill the request, and a reading equal to the
// deadline still counts as in time.
class ReadDeadline {
 public:
  ReadDeadline(Timeout timeout, std::int64_t ticks_per_second)
      : ticks_(ticks_per_second * timeout.count() / Timeout::period::den) {}

  bool Started() const { return started_; }
  void Start(std::int64_t now) {
    deadline_ = now + ticks_;
    started_ = true;
  }
  bool Passed(std::int64_t now) const { return started_ && now > deadline_; }
  // Ticks left until the deadline passes (0 once it has, or before it was taken).
  std::int64_t Remaining(std::int64_t now) const {
    return started_ && now <= deadline_ ? deadline_ - now : 0;
  }

 private:
  std::int64_t ticks_;
  std::int64_t deadline_ = 0;
  bool started_ = false;
};

}  // namespace tilmo
