// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/console_progress.h"

#include "channel/clock.h"
#include "cli/progress_line.h"
#include "cli/stage_words.h"

namespace tilmo::cli {

namespace {
// Beside a port name; the board cuts each row to the terminal's width.
constexpr int kSharedBarWidth = 10;
}  // namespace

void ConsoleProgress::OnProgress(const ProgressEvent& event) {
  switch (event.kind) {
    case ProgressEvent::Kind::Stage:
      ShowStage(StageText(event.stage));
      return;
    case ProgressEvent::Kind::StreamStarted:
      // No page gives a tenth of -1, so the first page of each stream prints its line, even at
      // tenth 0.
      last_tenth_ = -1;
      first_page_ = PerfCounter();
      return;
    case ProgressEvent::Kind::PageSent:
      ShowPage(event.page, event.pages);
      return;
  }
}

void ConsoleProgress::ShowStage(const std::string& text) {
  if (silenced_ || text.empty()) return;
  switch (style_) {
    case Style::None:
      return;
    case Style::Bar:
      // The bar's place shows it until the first page replaces it.
      if (draw_bar_) {
        draw_bar_(text);
        return;
      }
      // The carriage return goes back to the start of the row and the escape sequence clears what
      // is left of it, so a shorter text leaves no tail of a longer one. The cursor stays on the
      // row, which bar_open_ records for FinishProgress.
      err_ << '\r' << FittedText(text, columns_) << "\x1b[K" << std::flush;
      bar_open_ = true;
      return;
    case Style::Lines:
      err_ << text << '\n' << std::flush;
      return;
  }
}

void ConsoleProgress::ShowPage(int page, int pages) {
  if (silenced_) return;
  const double seconds = SecondsSince(first_page_);
  switch (style_) {
    case Style::None:
      return;
    case Style::Bar:
      // With a drawer bar_open_ stays false: the row belongs to the drawer, and FinishProgress
      // must not add a newline to it.
      if (draw_bar_) {
        draw_bar_(ProgressLine(page, pages, seconds, kSharedBarWidth));
        return;
      }
      err_ << '\r' << FittedProgressLine(page, pages, seconds, kProgressBarWidth, columns_)
           << "\x1b[K" << std::flush;
      bar_open_ = true;
      return;
    case Style::Lines: {
      // A log gets a line per tenth, not one per page.
      const int tenth = pages > 0 ? page * 10 / pages : 0;
      // Of 256 pages, page 25 gives 250 / 256 = 0 and page 26 gives 260 / 256 = 1, so page 26
      // prints the next line.
      if (tenth == last_tenth_) return;
      last_tenth_ = tenth;
      err_ << ProgressLine(page, pages, seconds, 0) << '\n' << std::flush;
      return;
    }
  }
}

void ConsoleProgress::ShowConfirmed(int pages_confirmed, int pages_total) {
  if (pages_total > 0) ShowPage(pages_confirmed, pages_total);
}

void ConsoleProgress::ShowMessage(const OutcomeMessage& message) {
  if (silenced_) return;
  // This ends an open bar's row first, or the message would run on behind the bar.
  FinishProgress();
  err_ << message.caption << ": " << message.text << std::endl;
}

void ConsoleProgress::Silence() {
  // The row is closed once here; afterwards ShowStage and ShowPage return early, so no new bar can
  // open.
  FinishProgress();
  silenced_ = true;
}

void ConsoleProgress::FinishProgress() {
  if (!bar_open_) return;
  err_ << '\n' << std::flush;
  bar_open_ = false;
}

}  // namespace tilmo::cli
