// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "channel/latency_timer.h"

namespace tilmo::cli {

// One line on a timer that costs time: "the USB adapter holds replies up to 16 ms (FILE): two
// waits a page, about 16 s for a full image; as root: echo 1 > FILE". Empty at 1 ms or less.
std::string LatencyTimerWarning(const LatencyTimer& timer);

}  // namespace tilmo::cli
