// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tilmo {

// `digits` upper-case hex digits of the value, leading zeros kept: the monitor's numbers, a CRC
// or a probe byte in the trace.
std::string HexDigits(std::uint32_t value, int digits);

}  // namespace tilmo
