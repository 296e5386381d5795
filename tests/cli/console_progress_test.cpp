// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/console_progress.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/progress_line.h"
#include "cli/terminal_width.h"

namespace tilmo::cli {
namespace {

using Kind = ProgressEvent::Kind;

// The stage comes last here so that it can default, though it is the second field of the event;
// the closing false marks a page that is not being sent again.
ProgressEvent Event(Kind kind, int page, int pages,
                    DownloadStage stage = DownloadStage::Streaming) {
  return {kind, stage, page, pages, false};
}

// The events of a page stream of `pages` pages, each page once, as the download sends them.
void Stream(ConsoleProgress& progress, int pages) {
  // Pages are numbered from zero, so a stream of 512 ends with page 511 and no event here carries
  // the full count. A test that wants to see 512/512 has to call ShowConfirmed afterwards.
  progress.OnProgress(Event(Kind::StreamStarted, 0, pages));
  for (int page = 0; page < pages; ++page) progress.OnProgress(Event(Kind::PageSent, page, pages));
}

TEST(ProgressLine, ShowsPagesKiBRateAndTimeLeft) {
  // The arguments are pages done, pages in all, seconds elapsed and bar width. Four pages make one
  // KiB, and with no time elapsed the rate and the time left are omitted, just as width 0 omits
  // the bar.
  EXPECT_EQ(ProgressLine(0, 512, 0.0, 0), "0/512 pages  0/128 KiB");
  // 256 pages are 64 KiB, which over 2 seconds gives 32.0 KiB/s; the remaining 64 KiB then need
  // another 2 seconds.
  EXPECT_EQ(ProgressLine(256, 512, 2.0, 0), "256/512 pages  64/128 KiB  32.0 KiB/s  2 s left");
  // Sizes are cut to whole KiB, so 1.25 of 2.5 KiB reads 1/2. The rate of 1.25 appears as 1.2, and
  // the five pages left at five a second take 1 s.
  EXPECT_EQ(ProgressLine(5, 10, 1.0, 10), "[#####.....] 5/10 pages  1/2 KiB  1.2 KiB/s  1 s left");
  // A total of zero must not be divided by: the bar stays empty, and no rate appears although a
  // second has passed.
  EXPECT_EQ(ProgressLine(0, 0, 1.0, 4), "[....] 0/0 pages  0/0 KiB");
  // Not a full 128 KiB while the last page is still unanswered.
  EXPECT_EQ(ProgressLine(511, 512, 0.0, 0), "511/512 pages  127/128 KiB");
}

// A bar never reaches the terminal's last column: narrower first, then none, then cut.
TEST(ProgressLine, FitsTheTerminal) {
  // Brackets and a space add three characters to a bar, so a line with a bar of n cells is n + 50
  // long and may fill at most columns - 1. At 80 columns that leaves 29 cells, at 56 it leaves 5.
  // At 55 only 4 would fit and the bar is dropped; at 40 the bare text is cut to 39 characters.
  const std::string text = ProgressLine(256, 512, 2.0, 0);  // 47 characters
  const struct {
    int columns;
    std::string line;
  } cases[] = {
      {132, ProgressLine(256, 512, 2.0, 30)},
      {80, ProgressLine(256, 512, 2.0, 29)},
      {56, ProgressLine(256, 512, 2.0, 5)},
      {55, text},
      {40, text.substr(0, 39)},
  };
  for (const auto& c : cases) {
    // 30 is the widest bar asked for, which is why 132 columns do not stretch it any further.
    const std::string line = FittedProgressLine(256, 512, 2.0, 30, c.columns);
    EXPECT_EQ(line, c.line) << c.columns;
    EXPECT_LT(line.size(), static_cast<std::size_t>(c.columns));
  }
  // The widths in the table are worked out from this length, so a change in the wording of the
  // line means computing them again.
  ASSERT_EQ(text.size(), 47u);
}

TEST(TerminalColumns, TheTerminalThenColumnsThenEighty) {
  // A null variable stands for one that is not set. A terminal width of 0 counts as unknown and
  // gives way to the variable, while an empty, non-numeric or negative variable gives way to 80.
  const struct {
    std::optional<int> terminal;
    const char* variable;
    int columns;
  } cases[] = {
      {120, "60", 120},       {std::nullopt, "60", 60},   {std::nullopt, nullptr, 80},
      {std::nullopt, "", 80}, {std::nullopt, "wide", 80}, {std::nullopt, "-5", 80},
      {0, "100", 100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ColumnsFrom(c.terminal, c.variable), c.columns)
        << (c.variable ? c.variable : "(unset)");
  }
}

// A bar of its own takes the width it is given.
TEST(ConsoleProgress, TheBarFitsTheColumnsItIsGiven) {
  for (const int columns : {40, 80, 132}) {
    std::ostringstream err;
    ConsoleProgress progress(err, ConsoleProgress::Style::Bar, {}, columns);
    progress.OnProgress(Event(Kind::Stage, 0, 0, DownloadStage::Uploading));
    Stream(progress, 512);
    progress.ShowConfirmed(512, 512);
    progress.FinishProgress();
    std::string shown = err.str();
    std::size_t start = 0;
    // Each piece runs from one carriage return or newline up to the next. Searching from start + 1
    // steps over the character that opened the piece, so the loop moves on by at least one
    // character each time.
    while (start < shown.size()) {
      std::size_t end = shown.find_first_of("\r\n", start + 1);
      if (end == std::string::npos) end = shown.size();
      std::string drawn = shown.substr(start, end - start);
      if (!drawn.empty() && drawn.front() == '\r') drawn.erase(0, 1);
      // The erase sequence takes up no column on the screen, so it must not count towards the
      // width. "\rabc\x1b[K" is measured as the three characters of "abc".
      if (const std::size_t erase = drawn.find("\x1b[K"); erase != std::string::npos) {
        drawn.erase(erase);
      }
      EXPECT_LT(drawn.size(), static_cast<std::size_t>(columns)) << drawn;
      start = end;
    }
  }
}

TEST(ConsoleProgress, MessagesGoOutAsCaptionAndText) {
  std::ostringstream err;
  ConsoleProgress progress(err, ConsoleProgress::Style::Bar);
  progress.OnProgress(Event(Kind::StreamStarted, 0, 4));
  progress.OnProgress(Event(Kind::PageSent, 1, 4));
  // The text is given first and the caption second, the reverse of the order in which they are
  // printed.
  progress.ShowMessage({"timeout waiting for ACK", "Error"});
  // The bar line is ended before the message so that it stands on its own line.
  EXPECT_NE(err.str().find("\nError: timeout waiting for ACK\n"), std::string::npos) << err.str();
  EXPECT_EQ(err.str().front(), '\r');
}

TEST(ConsoleProgress, PlainLinesOncePerTenthAndNothingWhenQuiet) {
  std::ostringstream lines, quiet;
  ConsoleProgress logged(lines, ConsoleProgress::Style::Lines);
  ConsoleProgress silent(quiet, ConsoleProgress::Style::None);
  for (ConsoleProgress* progress : {&logged, &silent}) {
    Stream(*progress, 512);
    // A page sent again is no new tenth.
    progress->OnProgress({Kind::PageSent, DownloadStage::Streaming, 511, 512, true});
    progress->FinishProgress();
  }
  int count = 0;
  for (char c : lines.str()) count += c == '\n';
  // Pages 0 to 511 touch the tenths 0 to 9: the second begins at page 52 and the last at page 461.
  // The tenth after that would need the confirmed 512, which this test does not report, so ten
  // lines are expected.
  EXPECT_EQ(count, 10) << lines.str();
  EXPECT_EQ(lines.str().find('\r'), std::string::npos);
  // Searching backwards from position 0 can match only at the start, so this tests how the log
  // begins.
  EXPECT_EQ(lines.str().rfind("0/512 pages  0/128 KiB\n", 0), 0u) << lines.str();
  EXPECT_EQ(quiet.str(), "");
}

// Page events tell of pages going out; the last line is drawn once the last reply is in.
TEST(ConsoleProgress, AFinishedStreamEndsAtItsLastPage) {
  for (const auto style : {ConsoleProgress::Style::Bar, ConsoleProgress::Style::Lines}) {
    std::ostringstream err;
    ConsoleProgress progress(err, style);
    Stream(progress, 512);
    EXPECT_EQ(err.str().find("512/512"), std::string::npos);
    progress.ShowConfirmed(512, 512);
    progress.FinishProgress();
    const std::string text = err.str();
    // The output ends in a newline, so the search starts one character before it; otherwise it
    // would find that newline and leave an empty last line.
    const std::size_t last = text.find_last_of("\r\n", text.size() - 2);
    EXPECT_NE(text.substr(last + 1).find("512/512 pages  128/128 KiB"), std::string::npos) << text;
  }
}

// The stages before the first page, in the bar's place on a terminal, as lines in a log, and
// on a shared terminal as the port's row.
TEST(ConsoleProgress, StagesBeforeTheStreamAndNothingOnceSilenced) {
  const std::string stages[] = {"waking the boot monitor", "preparing the calculator",
                                "uploading the page loader", "starting the page loader"};
  std::string as_lines, as_bar;
  for (const std::string& stage : stages) {
    as_lines += stage + "\n";
    // Erasing to the end of the line after each text keeps the tail of a longer stage from showing
    // behind a shorter one.
    as_bar += "\r" + stage + "\x1b[K";
  }
  std::vector<std::string> drawn;
  std::ostringstream board_err;
  // With a callback, the bar text goes to it instead of the stream, without carriage return or
  // erase sequence. The vector is declared first because the callback refers to it.
  ConsoleProgress on_board(board_err, ConsoleProgress::Style::Bar,
                           [&drawn](const std::string& bar) { drawn.push_back(bar); });
  const struct {
    ConsoleProgress::Style style;
    std::string shown;
  } cases[] = {
      {ConsoleProgress::Style::Bar, as_bar},
      {ConsoleProgress::Style::Lines, as_lines},
      {ConsoleProgress::Style::None, ""},
  };
  for (const auto& c : cases) {
    std::ostringstream err;
    ConsoleProgress progress(err, c.style);
    // The board's progress is shared by all three cases and receives only the stage events. Five
    // stages are sent but Streaming draws nothing, so each case adds four texts and the total is
    // 12.
    for (ConsoleProgress* shown : {&progress, &on_board}) {
      for (const auto stage :
           {DownloadStage::Connecting, DownloadStage::Preparing, DownloadStage::Uploading,
            DownloadStage::Starting, DownloadStage::Streaming}) {
        shown->OnProgress(Event(Kind::Stage, 0, 0, stage));
      }
    }
    EXPECT_EQ(err.str(), c.shown);
    progress.OnProgress(Event(Kind::StreamStarted, 0, 512));
    progress.OnProgress(Event(Kind::PageSent, 1, 512));
    progress.Silence();
    const std::string until_silenced = err.str();
    // The None style has written nothing, and calling back() on an empty string is undefined.
    if (c.style != ConsoleProgress::Style::None) {
      EXPECT_EQ(until_silenced.back(), '\n');  // a bar is ended, not left open
    }
    progress.OnProgress(Event(Kind::Stage, 0, 0, DownloadStage::Connecting));
    progress.OnProgress(Event(Kind::PageSent, 300, 512));
    progress.ShowMessage({"timeout waiting for ACK", "Error"});
    progress.FinishProgress();
    EXPECT_EQ(err.str(), until_silenced);
  }
  EXPECT_EQ(board_err.str(), "");
  // This has to stop the test on a mismatch, because the next check reads the first four entries.
  ASSERT_EQ(drawn.size(), 12u);
  EXPECT_EQ(std::vector(drawn.begin(), drawn.begin() + 4),
            std::vector(std::begin(stages), std::end(stages)));
}

}  // namespace
}  // namespace tilmo::cli
