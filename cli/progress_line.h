// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

namespace tilmo::cli {

// The bar's width on a terminal of its own.
inline constexpr int kProgressBarWidth = 30;

// The page stream's progress as one line: pages confirmed of all, KiB, rate and time left.
// `seconds` is the time since the first page went out; no rate or time left before there is
// something to base them on. `bar_width` 0 leaves the bar out.
std::string ProgressLine(int pages_done, int pages_total, double seconds, int bar_width);

// The same line for a terminal of `columns` columns, one short of them so that it never wraps:
// the bar narrowed or left out, and the rest cut only where even that does not fit.
std::string FittedProgressLine(int pages_done, int pages_total, double seconds, int bar_width,
                               int columns);

// `text` cut to one short of `columns` columns.
std::string FittedText(std::string text, int columns);

}  // namespace tilmo::cli
