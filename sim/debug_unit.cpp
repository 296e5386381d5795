#include "sim/debug_unit.h"

#include <chrono>

namespace tilmo::sim {
namespace {

// How long one status read waits for a byte before the code gets "nothing yet".
constexpr auto kStatusWait = std::chrono::milliseconds(100);
constexpr std::uint8_t kRefused = 0x58;
constexpr std::uint8_t kAccepted = 0x59;

}  // namespace

DebugUnit::DebugUnit(Link& link, FaultPlan& faults, Summary& summary,
                     std::function<void(SessionEnd)> end)
    : link_(link), faults_(faults), summary_(summary), end_(std::move(end)) {}

std::uint32_t DebugUnit::Status() {
  ++status_reads_;
  // The code may be asking for the transmitter, which is always ready: the first poll after
  // anything else happened answers at once; only repeated polls wait for a byte.
  const auto deadline = repeated_poll_ ? SimClock::now() + kStatusWait : SimClock::now();
  repeated_poll_ = true;
  while (!held_) {
    std::uint8_t byte = 0;
    switch (link_.Input().Next(deadline, byte)) {
      case ByteQueue::Wait::Ready:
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
    const int offset = offset_++;
    if (faults_.Strike(FaultKind::HangupInPage, page_, offset)) {
      link_.HangUp();
      end_(SessionEnd::Hangup);
      return kTxReady;
    }
    if (faults_.Strike(FaultKind::DropByte, page_, offset)) continue;
    if (offset == 256 && faults_.Strike(FaultKind::BadChecksum, page_)) byte ^= 0xFF;
    holding_ = byte;
    held_ = true;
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
  offset_ = 0;
  if (byte == kAccepted && faults_.Strike(FaultKind::HangupAfterPage, page_)) {
    ++page_;
    link_.HangUp(std::span(&byte, 1));
    end_(SessionEnd::Hangup);
    return;
  }
  if (!link_.SendByte(byte)) {
    end_(SessionEnd::Closed);
    return;
  }
  if (byte == kRefused) ++summary_.pages_refused;
  if (byte == kAccepted) ++page_;
}

}  // namespace tilmo::sim
