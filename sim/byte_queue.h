// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>

namespace tilmo::sim {

using SimClock = std::chrono::steady_clock;

// A paced line hands its bytes over in chunks: whoever waits for a byte that is not due yet
// sleeps until a chunk's worth is due (or the last byte there is), so that a page costs a few
// wake-ups instead of one per byte. The bytes are never early, and late by less than a chunk.
inline constexpr std::chrono::milliseconds kPacingChunk{2};

// When a wait for bytes due from `first` to `last` (in order) ends.
inline SimClock::time_point ChunkDue(SimClock::time_point first, SimClock::time_point last) {
  return std::min(last, first + kPacingChunk);
}

// The bytes the host sent, in order, each with the moment it has fully arrived on the line.
// One thread pushes, the session thread pops; every wait ends at its deadline, when the line
// closes and nothing is left, or when the session stops.
//
// The queue also keeps the device's own time: the latest moment the device has waited for,
// the arrival of a byte it took or the end of a wait. The chip's code between two waits takes
// next to no time, so what the device does next happens at that moment, however long
// emulating the code took here; its answers then leave when the real chip's would.
class ByteQueue {
 public:
  enum class Wait { Ready, Timeout, Closed, Stopped };

  // byte_time: how long one byte takes on the line (0: it is there at once).
  explicit ByteQueue(SimClock::duration byte_time = {})
      : byte_time_(byte_time), device_time_(SimClock::now()) {}

  // Bytes that reached our end of the line at `arrived`.
  void Push(std::span<const std::uint8_t> bytes, SimClock::time_point arrived = SimClock::now());
  void Close();    // the peer closed or hung up: what is queued can still be taken
  void Stop();     // the session ends: every wait returns Stopped from now on
  void Discard();  // the line is gone at once: Close, and what is queued is dropped
  void Mute();     // nothing arrives any more, what is queued is dropped; a Close still comes

  // Waits until a byte has arrived; Ready leaves it queued for Pop. A deadline already past
  // asks whether a byte is there now.
  Wait WaitReady(SimClock::time_point deadline);
  // Takes the next byte; only after WaitReady returned Ready.
  std::uint8_t Pop();
  // WaitReady, then Pop.
  Wait Next(SimClock::time_point deadline, std::uint8_t& byte);
  // Sleeps until the deadline, exactly (its last stretch awake); false when the session
  // stopped first.
  bool SleepUntil(SimClock::time_point deadline);
  // Drops everything that has arrived by now.
  void Purge();

  bool Stopped() const;

  SimClock::time_point DeviceTime() const;
  // The device has waited until `moment` (for a flash operation, say).
  void Waited(SimClock::time_point moment);

 private:
  struct Entry {
    std::uint8_t byte;
    SimClock::time_point ready;
  };
  SimClock::duration byte_time_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Entry> bytes_;
  SimClock::time_point last_ready_{};
  SimClock::time_point device_time_;
  bool closed_ = false;
  bool discarded_ = false;  // what is pushed is dropped
  bool stopped_ = false;
};

}  // namespace tilmo::sim
