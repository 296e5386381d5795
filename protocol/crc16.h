// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>

namespace tilmo {

// CRC-16/XMODEM (polynomial 0x1021, initial 0, no reflection), computed bit by bit.
std::uint16_t Crc16Xmodem(std::span<const std::uint8_t> bytes);

}  // namespace tilmo
