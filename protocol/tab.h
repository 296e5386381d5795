// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <vector>

namespace tilmo {

// A growable byte buffer: the loader copy and the image file travel in it.
using TAB = std::vector<std::uint8_t>;

}  // namespace tilmo
