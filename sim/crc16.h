// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>

namespace tilmo::sim {

// The receiver's own CRC-16 of XModem-CRC: polynomial 0x1021, start 0, MSB first, table-driven
// so that it shares nothing with the host's bitwise one.
std::uint16_t XModemCrc(std::span<const std::uint8_t> bytes);

}  // namespace tilmo::sim
