#pragma once

#include <cstdint>
#include <span>

#include "channel/io_object.h"

namespace tilmo {

// One write to a device or socket: the count written, or -1 on failure. Never raises SIGPIPE
// and never waits longer than a few seconds on a peer that stopped reading.
std::int64_t OsWrite(THandle handle, std::span<const std::uint8_t> bytes);
void OsCloseHandle(THandle handle);

}  // namespace tilmo
