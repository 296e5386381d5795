// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

namespace tilmo::cli {

// The page stream's progress as one line: pages confirmed of all, KiB, rate and time left.
// `seconds` is the time since the first page went out; no rate or time left before there is
// something to base them on. `bar_width` 0 leaves the bar out.
std::string ProgressLine(int pages_done, int pages_total, double seconds, int bar_width);

}  // namespace tilmo::cli
