// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/xmodem_receiver.h"

#include <array>
#include <chrono>

#include "sim/crc16.h"

namespace tilmo::sim {
namespace {

// Receives an upload block by block: it requests the start, checks each block's number and CRC,
// appends good payloads to the caller's buffer and answers on the link. Timeouts and damaged
// blocks share one error budget, and the fault plan can withhold or falsify answers along the way.
// A closed or stopped input ends the transfer at once, whatever its state.
constexpr std::uint8_t kSoh = 0x01;
constexpr std::uint8_t kEot = 0x04;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;
constexpr std::uint8_t kCan = 0x18;
constexpr std::uint8_t kCrcRequest = 'C';
constexpr std::size_t kBlockSize = 128;
constexpr auto kStartInterval = std::chrono::seconds(3);
constexpr int kStartRequests = 10;
constexpr auto kByteTimeout = std::chrono::seconds(1);
constexpr auto kBlockTimeout = std::chrono::seconds(10);
constexpr int kMaxErrors = 10;

}  // namespace

ReceiveResult ReceiveXModem(Link& link, FaultPlan& faults, std::uint32_t length,
                            std::vector<std::uint8_t>& data) {
  ByteQueue& input = link.Input();
  const bool ask = !faults.Has(FaultKind::NoC);
  int requests = 0;
  int errors = 0;
  bool started = false;
  int expected = 1;
  data.clear();

  if (ask) link.SendByte(kCrcRequest);
  ++requests;
  for (;;) {
    std::uint8_t first = 0;
    const auto wait =
        input.Next(SimClock::now() + (started ? kBlockTimeout : kStartInterval), first);
    if (wait == ByteQueue::Wait::Closed || wait == ByteQueue::Wait::Stopped) {
      return ReceiveResult::Ended;
    }
    if (wait == ByteQueue::Wait::Timeout) {
      if (!started) {
        // The request before the loop counts as the first, so a silent host gets ten, 3 seconds
        // apart, and the tenth timeout fails. With NoC they are counted but not sent.
        if (requests++ >= kStartRequests) return ReceiveResult::Failed;
        if (ask) link.SendByte(kCrcRequest);
      } else {
        // Errors add up until a block is stored: ten are answered with a NAK, the eleventh gives
        // up.
        if (++errors > kMaxErrors) return ReceiveResult::Failed;
        link.SendByte(kNak);
      }
      continue;
    }
    if (first == kCan) return ReceiveResult::Failed;
    if (first == kEot) {
      if (faults.Has(FaultKind::SilentEot)) continue;
      if (faults.Has(FaultKind::NakEot)) {
        link.SendByte(kNak);
        continue;
      }
      link.SendByte(kAck);
      // Drops the last block's padding: a length of 600 arrives as five blocks, 640 bytes, and is
      // cut to 600. Shorter data stays as it is.
      if (data.size() > length) data.resize(length);
      return ReceiveResult::Done;
    }
    if (first != kSoh) continue;  // line noise between blocks
    // Set before the block is checked, so even a damaged first block ends the start requests.
    started = true;

    // Block number, its complement, 128 data bytes, CRC high and low.
    std::array<std::uint8_t, 2 + kBlockSize + 2> block{};
    bool complete = true;
    for (std::uint8_t& byte : block) {
      const auto got = input.Next(SimClock::now() + kByteTimeout, byte);
      if (got == ByteQueue::Wait::Closed || got == ByteQueue::Wait::Stopped) {
        return ReceiveResult::Ended;
      }
      if (got == ByteQueue::Wait::Timeout) {
        complete = false;
        break;
      }
    }
    const auto payload = std::span(block).subspan(2, kBlockSize);
    const std::uint16_t crc = static_cast<std::uint16_t>(block[130] << 8 | block[131]);
    // Number and complement must differ in every bit, as 0x01 and 0xFE do.
    if (!complete || (block[0] ^ block[1]) != 0xFF || XModemCrc(payload) != crc) {
      input.Purge();
      if (++errors > kMaxErrors) return ReceiveResult::Failed;
      link.SendByte(kNak);
      continue;
    }
    const std::uint8_t number = block[0];
    // The number on the line is one byte while expected keeps counting, so both are compared
    // modulo 256: block 256 arrives as 0.
    if (number == static_cast<std::uint8_t>(expected - 1)) {
      link.SendByte(kAck);  // our ACK was lost: the block is here already
      continue;
    }
    if (number != static_cast<std::uint8_t>(expected)) {
      const std::uint8_t cancel[] = {kCan, kCan};
      link.Send(cancel);
      return ReceiveResult::Failed;
    }
    // Neither fault stores the block or advances expected, so a resend is handled as new, not as a
    // repeat.
    if (faults.Matches(FaultKind::SilentBlock, expected)) continue;
    if (faults.Strike(FaultKind::NakBlock, expected)) {
      link.SendByte(kNak);
      continue;
    }
    data.insert(data.end(), payload.begin(), payload.end());
    errors = 0;
    if (expected == 1 && link.HangsUpAt(HangupStage::Upload, std::span(&kAck, 1))) {
      return ReceiveResult::Ended;
    }
    ++expected;
    link.SendByte(kAck);
  }
}

}  // namespace tilmo::sim
