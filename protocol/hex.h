// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tilmo {

// `digits` upper-case hex digits of the value, leading zeros kept: the monitor's numbers, the
// verifying loader's CRC, a probe byte in the trace.
std::string HexDigits(std::uint32_t value, int digits);

// The value of upper-case hex digits only (the verifying loader compares them byte by byte with
// its own); none for any other character.
std::optional<std::uint32_t> ParseHexDigits(std::string_view digits);

}  // namespace tilmo
