// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "channel/clock.h"
#include "channel/io_object.h"

namespace tilmo {

inline constexpr Timeout kReplyTimeout{1024};
// An attempt that keeps receiving bytes without the monitor's answer gives up after this many,
// or after this long, whichever comes first: a line that trickles bytes must not
// hold the user for hours.
inline constexpr int kMaxScanBytes = 4096;
inline constexpr Timeout kMaxScanTime{3 * 1024};
// Answers of earlier attempts still arriving are discarded until the line is this quiet.
inline constexpr Timeout kStaleQuiet{100};
inline constexpr Timeout kMaxStaleTime{1024};

// The clock the scan bounds itself with, and how the monitor's pauses between commands are
// spent; tests give a virtual one, and a run that must not wait gives a sleep that returns.
struct MonitorClock {
  std::function<std::int64_t()> now = &PerfCounter;
  std::int64_t ticks_per_second = PerfFrequency;
  std::function<void(int milliseconds)> sleep = &SleepMs;
};

// Wakes the boot monitor: up to three attempts of the sync bytes and "N#", each waiting for a
// line feed followed by a carriage return. After a later attempt succeeds, the answers of the
// earlier ones are discarded, so the preparation reads only its own reply.
bool ConnectMonitor(TIOObject& io, const MonitorClock& clock = {});

// The register writes and the one read that prepare the chip for a loader.
bool PrepareDevice(TIOObject& io);

// Reads and drops what the monitor still sends (answers of earlier attempts, the rest of a
// garbled reply) until the line has been quiet for kStaleQuiet; false when it was not quiet
// within kMaxStaleTime, or the channel closed.
bool DiscardStaleAnswers(TIOObject& io, const MonitorClock& clock);

// Command texts of the monitor's grammar: 8 upper-case hex digits per number; a read asks for
// one word ("4").
std::string ReadCommand(std::uint32_t address);
std::string WriteCommand(std::uint32_t address, std::uint32_t value);
std::string ReceiveCommand(std::uint32_t address, std::uint32_t length);
std::string GoCommand(std::uint32_t address);

}  // namespace tilmo
