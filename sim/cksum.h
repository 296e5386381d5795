// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>

namespace tilmo::sim {

// The POSIX `cksum` checksum of the bytes (CRC-32, polynomial 0x04C11DB7, MSB first, the
// length folded in, complemented): what `cksum FILE` prints first, so that scripts can compare
// the flash with an image file without having the flash written out.
std::uint32_t PosixCksum(std::span<const std::uint8_t> bytes);

}  // namespace tilmo::sim
