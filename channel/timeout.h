// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <ratio>

namespace tilmo {

// How long a read may wait, in the 1/1024 s that the channel counts in (1024 is one second).
// A type of its own, so that a bare number, or milliseconds taken for it, is not one.
using Timeout = std::chrono::duration<std::int32_t, std::ratio<1, 1024>>;

}  // namespace tilmo
