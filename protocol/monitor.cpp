// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/monitor.h"

#include <array>

#include "channel/clock.h"
#include "protocol/deadline.h"
#include "protocol/hex.h"

namespace tilmo {

namespace {

constexpr int kConnectAttempts = 3;
constexpr std::int32_t kLineFeed = 0x0A;
constexpr std::int32_t kCarriageReturn = 0x0D;
constexpr char kSync[] = "\x80\x80#";

void Pause(const MonitorClock& clock, int milliseconds) {
  if (clock.sleep) clock.sleep(milliseconds);
}

// Scans the replies to "N#" for a line feed followed by a carriage return. The byte after a
// line feed is consumed without being scanned itself, so LF LF CR is no answer.
bool AwaitMonitorAnswer(TIOObject& io, const MonitorClock& clock) {
  const Deadline deadline(clock, kMaxScanTime);
  int scanned = 0;
  std::int32_t byte = io.ReadByte(kReplyTimeout);
  while (byte >= 0) {
    if (++scanned > kMaxScanBytes || deadline.Passed()) return false;
    if (byte == kLineFeed) {
      const std::int32_t next = io.ReadByte(kReplyTimeout);
      if (next == kCarriageReturn) return true;
      if (next < 0) return false;
      ++scanned;
    }
    byte = io.ReadByte(kReplyTimeout);
  }
  return false;
}

}  // namespace

bool DiscardStaleAnswers(TIOObject& io, const MonitorClock& clock) {
  const Deadline deadline(clock, kMaxStaleTime);
  std::array<std::uint8_t, 64> scratch{};
  while (io.Read(scratch, kStaleQuiet) > 0) {
    if (deadline.Passed()) return false;
  }
  return io.IsOpen();
}

std::string ReadCommand(std::uint32_t address) {
  return "w" + HexDigits(address, 8) + ",4#";
}

std::string WriteCommand(std::uint32_t address, std::uint32_t value) {
  return "W" + HexDigits(address, 8) + "," + HexDigits(value, 8) + "#";
}

std::string ReceiveCommand(std::uint32_t address, std::uint32_t length) {
  return "S" + HexDigits(address, 8) + "," + HexDigits(length, 8) + "#";
}

std::string GoCommand(std::uint32_t address) {
  return "G" + HexDigits(address, 8) + "#";
}

bool ConnectMonitor(TIOObject& io, const MonitorClock& clock) {
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    SendString(io, std::string_view(kSync, 3));
    Pause(clock, 1);
    SendString(io, "N#");
    Pause(clock, 10);
    if (AwaitMonitorAnswer(io, clock)) {
      // The answer found may be an earlier attempt's, with this one's still on its way.
      if (attempt > 0) DiscardStaleAnswers(io, clock);
      return true;
    }
  }
  return false;
}

bool PrepareDevice(TIOObject& io) {
  SendString(io, WriteCommand(0xFFFFFF60, 0x00000100));  // one flash wait state
  SendString(io, WriteCommand(0xFFFFF124, 0xFFFFFFFF));  // disable every interrupt source
  SendString(io, WriteCommand(0xFFFFF080, 0x00000000));  // clear source 0's vector
  SendString(io, WriteCommand(0xFFFFF128, 0x00000004));  // clear source 2's pending state
  // Reading the I/O controller's interrupt status clears its latched change flags.
  SendString(io, ReadCommand(0xFFFFF84C));
  std::array<std::uint8_t, 4> status{};
  if (io.Read(status, kReplyTimeout) < 4) return false;
  SendString(io, WriteCommand(0xFFFFF844, 0x00010000));  // line 16's change interrupt off
  return true;
}

}  // namespace tilmo
