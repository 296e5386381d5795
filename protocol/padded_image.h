// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>

#include "protocol/tab.h"

namespace tilmo {

// The image filled up with 0x00 to whole pages: what the flash holds once every page of it is
// written, and what each stream sends.
TAB PadToPages(std::span<const std::uint8_t> image);

// Page `page` of an image padded to whole pages.
std::span<const std::uint8_t> PageOf(std::span<const std::uint8_t> padded, int page);

}  // namespace tilmo
