// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>

namespace tilmo {

// CRC-32 (IEEE: reflected, polynomial 0xEDB88320, initial 0xFFFFFFFF, final complement), the
// check the agent reports over the flash it wrote, and of each page. Bit by bit: it runs once per
// download over at most 128 KiB.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

}  // namespace tilmo
