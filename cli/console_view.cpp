/*
 * Writes messages and page progress to the stream it is given, as a redrawn bar, as a line per
 * tenth, or with no progress at all. SetProgressMax has to come first: it sets the total and
 * starts the clock, and positions that arrive earlier are dropped. While a bar is open its row is
 * unfinished, so a message or Silence ends that row before going on. After Silence neither
 * messages nor positions are printed.
 */
#include "cli/console_view.h"

#include "channel/clock.h"
#include "cli/progress_line.h"

namespace tilmo::cli {

namespace {
constexpr int kBarWidth = 30;
}  // namespace

ConsoleView::ConsoleView(std::ostream& err, Progress progress, std::string connection,
                         std::string file)
    : err_(err), progress_(progress), connection_(std::move(connection)), file_(std::move(file)) {}

void ConsoleView::ShowMessage(const std::string& text, const std::string& caption) {
  if (silenced_) return;
  FinishProgress();
  err_ << caption << ": " << text << std::endl;
}

void ConsoleView::SetProgressMax(int maximum) {
  maximum_ = maximum;
  counting_ = true;
  last_tenth_ = -1;
  first_page_ = PerfCounter();
}

void ConsoleView::SetProgressPosition(int position) {
  // The reset at the start of a download comes before there are pages to count.
  if (!counting_ || silenced_) return;
  const double seconds =
      static_cast<double>(PerfCounter() - first_page_) / static_cast<double>(PerfFrequency);
  switch (progress_) {
    case Progress::None:
      return;
    case Progress::Bar:
      err_ << '\r' << ProgressLine(position, maximum_, seconds, kBarWidth) << "\x1b[K"
           << std::flush;
      bar_open_ = true;
      return;
    case Progress::Lines: {
      // A log gets a line per tenth, not one per page.
      const int tenth = maximum_ > 0 ? position * 10 / maximum_ : 0;
      // With 50 pages, positions 5 to 9 all give tenth 1, and only the first of them prints.
      if (tenth == last_tenth_) return;
      last_tenth_ = tenth;
      err_ << ProgressLine(position, maximum_, seconds, 0) << '\n' << std::flush;
      return;
    }
  }
}

void ConsoleView::RemoveRecentFile(int index) {
  // An index outside the list is ignored.
  if (index >= 0 && index < static_cast<int>(recent_.size()))
    recent_.erase(recent_.begin() + index);
}

void ConsoleView::Silence() {
  FinishProgress();
  silenced_ = true;
}

void ConsoleView::FinishProgress() {
  if (!bar_open_) return;
  err_ << '\n' << std::flush;
  bar_open_ = false;
}

}  // namespace tilmo::cli
