// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/monitor.h"

#include <array>
#include <cstdio>

#include "channel/clock.h"

namespace tilmo {

namespace {

constexpr int kConnectAttempts = 3;
constexpr std::int32_t kLineFeed = 0x0A;
constexpr std::int32_t kCarriageReturn = 0x0D;
constexpr char kSync[] = "\x80\x80#";

std::string Hex8(std::uint32_t value) {
  std::array<char, 9> text{};
  std::snprintf(text.data(), text.size(), "%08X", static_cast<unsigned>(value));
  return text.data();
}

void Pause(const MonitorClock& clock, int milliseconds) {
  if (clock.sleep) clock.sleep(milliseconds);
}

// Time on the given clock since a start reading.
class ScanTimer {
 public:
  explicit ScanTimer(const MonitorClock& clock) : clock_(clock), start_(clock.now()) {}
  bool Over(Timeout limit) const {
    if (clock_.ticks_per_second <= 0) return false;
    return (clock_.now() - start_) * Timeout::period::den / clock_.ticks_per_second > limit.count();
  }

 private:
  const MonitorClock& clock_;
  std::int64_t start_;
};

// Scans the replies to "N#" for a line feed followed by a carriage return. The byte after a
// line feed is consumed without being scanned itself, so LF LF CR is no answer.
bool AwaitMonitorAnswer(TIOObject& io, const MonitorClock& clock) {
  const ScanTimer timer(clock);
  int scanned = 0;
  std::int32_t byte = io.ReadByte(kReplyTimeout);
  while (byte >= 0) {
    if (++scanned > kMaxScanBytes || timer.Over(kMaxScanTime)) return false;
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
  const ScanTimer timer(clock);
  std::array<std::uint8_t, 64> scratch{};
  while (io.Read(scratch, kStaleQuiet) > 0) {
    if (timer.Over(kMaxStaleTime)) return false;
  }
  return io.IsOpen();
}

std::string ReadCommand(std::uint32_t address) {
  return "w" + Hex8(address) + ",4#";
}

std::string WriteCommand(std::uint32_t address, std::uint32_t value) {
  return "W" + Hex8(address) + "," + Hex8(value) + "#";
}

std::string ReceiveCommand(std::uint32_t address, std::uint32_t length) {
  return "S" + Hex8(address) + "," + Hex8(length) + "#";
}

std::string GoCommand(std::uint32_t address) {
  return "G" + Hex8(address) + "#";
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
