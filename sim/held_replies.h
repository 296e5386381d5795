// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <thread>

#include "sim/byte_queue.h"

namespace tilmo::sim {

// The calculator's bytes on their way to the host through a USB serial adapter whose latency
// timer holds what it received: each byte reaches the host a fixed time after it was clocked
// out (or later, when the line holds one back: those behind it wait, in order). A thread of its
// own writes them when they are due, so the device goes on meanwhile.
class HeldReplies {
 public:
  // write: puts bytes on the host's side; false when the line is gone (nothing is written after).
  HeldReplies(SimClock::duration hold, std::function<bool(std::span<const std::uint8_t>)> write);
  ~HeldReplies();
  HeldReplies(const HeldReplies&) = delete;
  HeldReplies& operator=(const HeldReplies&) = delete;

  // Byte i of `bytes` has been clocked out at first_out + i x byte_time; the first is held
  // `extra` longer. No byte is due before one held ahead of it. False once a write failed.
  bool Hold(std::span<const std::uint8_t> bytes, SimClock::time_point first_out,
            SimClock::duration byte_time, SimClock::duration extra = {});
  // Waits until everything held has been written, a write failed, Stop, or `margin` past the
  // moment the last byte held was due.
  void Drain(SimClock::duration margin);
  // Drops what is held; the thread writes nothing more. Any thread.
  void Stop();
  // Stop, then wait until the thread has finished: no write is under way afterwards.
  void Join();

 private:
  struct Entry {
    std::uint8_t byte;
    SimClock::time_point due;
  };
  void WriteLoop();

  SimClock::duration hold_;
  std::function<bool(std::span<const std::uint8_t>)> write_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Entry> held_;
  bool writing_ = false;  // bytes taken from held_ are on their way
  bool failed_ = false;
  bool stopped_ = false;
  std::thread thread_;
};

}  // namespace tilmo::sim
