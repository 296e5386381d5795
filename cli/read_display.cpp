// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/read_display.h"

#include "channel/clock.h"
#include "cli/progress_line.h"

namespace tilmo::cli {

// Shows a flash read as it advances, in the style the display was made with. Page is called for
// each step and keeps the stage's name, start time and last logged tenth between calls;
// ReadProgressText words the line for the two text styles. After a redrawn bar, Finish has to come
// before other output.
std::string ReadProgressText(const std::string& what, int done, int total, double seconds,
                             int columns) {
  constexpr double kSecondsToGoBy = 1.0;
  // Zero seconds makes ProgressLine leave out the rate and the time left.
  const double paced = seconds < kSecondsToGoBy ? 0.0 : seconds;
  const std::string head = what + ": ";
  if (columns <= 0) return head + ProgressLine(done, total, paced, 0);
  const int room = columns - static_cast<int>(head.size());
  return FittedText(head + FittedProgressLine(done, total, paced, kProgressBarWidth, room),
                    columns);
}

void ReadDisplay::Page(const std::string& what, int done, int total) {
  // A new stage (a verify after a read, say) is timed and logged from its own start.
  if (what != what_) {
    what_ = what;
    started_ = PerfCounter();
    // -1 equals no tenth, so even a stage's first line at 0 is logged.
    last_tenth_ = -1;
  }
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
      // A log gets a line per tenth, not one per page.
      const int tenth = total > 0 ? done * 10 / total : 10;
      // Of 512 pages, page 51 still gives tenth 0 and page 52 gives 1, which prints the next line.
      if (tenth == last_tenth_) return;
      last_tenth_ = tenth;
      err_ << ReadProgressText(what, done, total, seconds, 0) << '\n' << std::flush;
      return;
    }
    case Style::Bar:
      // The carriage return writes over the old line, and the escape clears what a longer one left
      // behind.
      err_ << '\r' << ReadProgressText(what, done, total, seconds, columns_) << "\x1b[K"
           << std::flush;
      line_open_ = true;
      return;
  }
}

void ReadDisplay::Finish() {
  if (line_open_) err_ << '\n' << std::flush;
  // Cleared so that a second call adds no blank line.
  line_open_ = false;
}

}  // namespace tilmo::cli
