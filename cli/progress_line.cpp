// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/progress_line.h"

#include <cmath>
#include <cstdio>

#include "protocol/flash_geometry.h"

namespace tilmo::cli {

namespace {

// Builds the one-line progress text and fits it to a terminal's width. The fitted form first makes
// the line without a bar to measure it, then gives the bar what room is left, or cuts the text
// when that is too little. Lengths are counted in bytes, and a formatted piece longer than the
// local buffer is cut by snprintf.
std::string Format(const char* format, auto... values) {
  char text[96];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

}  // namespace

std::string ProgressLine(int pages_done, int pages_total, double seconds, int bar_width) {
  std::string line;
  if (bar_width > 0) {
    // Rounds down: 64 of 512 pages on a bar of 30 fill 3 places. `pages_done` must stay within 0
    // and `pages_total`, or one of the two lengths below turns negative.
    const int filled = pages_total > 0 ? bar_width * pages_done / pages_total : 0;
    line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(bar_width - filled), '.') + "] ";
  }
  constexpr double kKiBPerPage = static_cast<double>(kPageSize) / 1024.0;
  // Whole KiB, cut as the status line cuts them: no 128/128 before the last page is answered.
  constexpr int kPagesPerKiB = 1024 / static_cast<int>(kPageSize);
  line += Format("%d/%d pages  %d/%d KiB", pages_done, pages_total, pages_done / kPagesPerKiB,
                 pages_total / kPagesPerKiB);
  // Both tests keep the divisions below away from zero: no pages would make the rate 0.
  if (pages_done > 0 && seconds > 0.0) {
    const double rate = pages_done * kKiBPerPage / seconds;
    const double left = (pages_total - pages_done) * kKiBPerPage / rate;
    line += Format("  %.1f KiB/s  %.0f s left", rate, std::ceil(left));
  }
  return line;
}

std::string FittedProgressLine(int pages_done, int pages_total, double seconds, int bar_width,
                               int columns) {
  const std::string text = ProgressLine(pages_done, pages_total, seconds, 0);
  // "[" and "] " around the bar; a bar of a few characters shows nothing worth its room.
  constexpr int kBarFrame = 3;
  constexpr int kNarrowestBar = 5;
  // For 80 columns and a text of 50 characters the bar gets 80 - 1 - 50 - 3 = 26 places. The sum
  // is signed because a long text takes it below zero, which ends in the cut.
  const int room = columns - 1 - static_cast<int>(text.size()) - kBarFrame;
  const int width = room < bar_width ? room : bar_width;
  if (width < kNarrowestBar) return FittedText(text, columns);
  return ProgressLine(pages_done, pages_total, seconds, width);
}

std::string FittedText(std::string text, int columns) {
  // A width of 1 or less leaves no room, rather than wrapping round to a huge size.
  const std::size_t room = columns > 1 ? static_cast<std::size_t>(columns - 1) : 0;
  if (text.size() > room) text.resize(room);
  return text;
}

}  // namespace tilmo::cli
