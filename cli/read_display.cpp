// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/read_display.h"

#include <cstdio>

#include "channel/clock.h"

namespace tilmo::cli {

std::string TimeLeftText(int done, int total, double seconds_so_far) {
  // The first pages come in before the line's pace shows: an estimate then reads "0:00 left".
  constexpr double kSecondsToGoBy = 1.0;
  if (done <= 0 || total <= done || seconds_so_far < kSecondsToGoBy) return {};
  const double left = seconds_so_far / done * (total - done);
  const long seconds = static_cast<long>(left + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld left", seconds / 60, seconds % 60);
  return text;
}

void ReadDisplay::Page(const std::string& what, int done, int total) {
  if (started_ == 0) started_ = PerfCounter();
  const double seconds = SecondsSince(started_);
  switch (style_) {
    case Style::None:
      return;
    case Style::Json:
      if (json_) {
        JsonObject object;
        object.Text("type", "progress").Text("port", port_).Text("stage", what);
        json_->Write(object.Integer("page", done).Integer("pages", total));
      }
      return;
    case Style::Lines: {
      const int eighth = total > 0 ? done * 8 / total : 8;
      if (eighth == last_eighth_ && done != total) return;
      last_eighth_ = eighth;
      err_ << what << ": " << done << " of " << total << " pages\n" << std::flush;
      return;
    }
    case Style::Bar: {
      const std::string left = TimeLeftText(done, total, seconds);
      err_ << '\r' << what << ": " << done << " of " << total << " pages"
           << (left.empty() ? "" : ", " + left) << "\x1b[K" << std::flush;
      line_open_ = true;
      return;
    }
  }
}

void ReadDisplay::Finish() {
  if (line_open_) err_ << '\n' << std::flush;
  line_open_ = false;
}

}  // namespace tilmo::cli
