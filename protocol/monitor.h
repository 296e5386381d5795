#pragma once

#include <cstdint>
#include <string>

#include "channel/io_object.h"

namespace tilmo {

inline constexpr std::int32_t kReplyTimeout = 1024;
// An attempt that keeps receiving bytes without the monitor's answer gives up after this many.
inline constexpr int kMaxScanBytes = 4096;

// Wakes the boot monitor: up to three attempts of the sync bytes and "N#", each waiting for a
// line feed followed by a carriage return.
bool ConnectMonitor(TIOObject& io);

// The register writes and the one read that prepare the chip for the page loader.
bool PrepareDevice(TIOObject& io);

// Command texts of the monitor's grammar: 8 upper-case hex digits per number.
std::string WriteCommand(std::uint32_t address, std::uint32_t value);
std::string ReceiveCommand(std::uint32_t address, std::uint32_t length);
std::string GoCommand(std::uint32_t address);

}  // namespace tilmo
