// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>

#include "channel/io_object.h"
#include "protocol/download_outcome.h"

namespace tilmo {

inline constexpr Timeout kBlockReplyTimeout{256};
inline constexpr int kStartReads = 5;
// A block sent this many times without an ACK ends the upload.
inline constexpr int kMaxBlockSends = 10;
// The padded length is 20-bit arithmetic.
inline constexpr std::size_t kMaxXModemLength = 0xFFF80;

// Places the bytes at the device address through the boot monitor's XModem-CRC receiver, the
// last block filled up with 0x00. None once the receiver acknowledged the end; otherwise what
// went wrong.
TransferFault XModemSend(TIOObject& io, std::span<const std::uint8_t> bytes, std::uint32_t address);

}  // namespace tilmo
