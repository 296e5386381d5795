// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string_view>

#include "channel/io_object.h"
#include "protocol/monitor.h"

namespace tilmo {

// Noise is skipped for the reply's time at the most, and never for more bytes than this: a
// line that floods ends the wait as silence would.
inline constexpr int kMaxStrayBytes = 4096;

// The first of the wanted bytes within `timeout` of the call, and the noise read before it (or
// before the silence); byte is -1 when none came.
struct Awaited {
  std::int32_t byte = -1;
  int stray_bytes = 0;
};
Awaited AwaitOneOf(TIOObject& io, Timeout timeout, const MonitorClock& clock,
                   std::string_view wanted);

}  // namespace tilmo
