// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/debug_unit.h"

#include <chrono>

namespace tilmo::sim {
namespace {

// How long one status read waits for a byte before the code gets "nothing yet".
constexpr auto kStatusWait = std::chrono::milliseconds(100);
constexpr std::uint8_t kRefused = 0x58;

}  // namespace

DebugUnit::DebugUnit(Link& link, Summary& summary, std::function<void(SessionEnd)> end)
    : link_(link), summary_(summary), end_(std::move(end)) {}

std::uint32_t DebugUnit::Status() {
  ++status_reads_;
  // The code may be asking for the transmitter, which is always ready: the first poll after
  // anything else happened answers at once; only repeated polls wait for a byte.
  // The first asks for a byte there by the chip's own time, so that the question itself
  // does not move that time on.
  const auto deadline = repeated_poll_ ? SimClock::now() + kStatusWait : link_.Input().DeviceTime();
  repeated_poll_ = true;
  if (!held_) {
    std::uint8_t byte = 0;
    switch (link_.Take(deadline, byte)) {
      case ByteQueue::Wait::Ready:
        holding_ = byte;
        held_ = true;
        break;
      case ByteQueue::Wait::Timeout:
        return kTxReady;
      case ByteQueue::Wait::Closed:
        end_(SessionEnd::Closed);
        return kTxReady;
      case ByteQueue::Wait::Stopped:
        end_(SessionEnd::Stopped);
        return kTxReady;
    }
  }
  return kTxReady | kRxReady;
}

std::uint32_t DebugUnit::Receive() {
  repeated_poll_ = false;
  held_ = false;
  return holding_;
}

void DebugUnit::Transmit(std::uint32_t value) {
  const auto byte = static_cast<std::uint8_t>(value);
  repeated_poll_ = false;
  if (!link_.Put(byte)) {
    end_(SessionEnd::Closed);
    return;
  }
  if (byte == kRefused) ++summary_.pages_refused;
}

}  // namespace tilmo::sim
