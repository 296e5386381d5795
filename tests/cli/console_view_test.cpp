/*
 * Drives a ConsoleView that writes to a string stream and compares the text it leaves there, along
 * with the pure formatting of ProgressLine. A page count is set first, positions follow, and a
 * message, FinishProgress or Silence ends the run. The Bar style redraws one line with carriage
 * returns, Lines writes plain lines, and None writes nothing. What the view merely keeps, such as
 * its status, connection, file and recent files, is read back through its getters.
 */
#include "cli/console_view.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/progress_line.h"

namespace tilmo::cli {
namespace {

TEST(ProgressLine, ShowsPagesKiBRateAndTimeLeft) {
  EXPECT_EQ(ProgressLine(0, 512, 0.0, 0), "0/512 pages  0/128 KiB");
  // 256 pages are 64 KiB; over 2 seconds that is 32.0 KiB/s, which leaves 2 seconds for the other
  // half.
  EXPECT_EQ(ProgressLine(256, 512, 2.0, 0), "256/512 pages  64/128 KiB  32.0 KiB/s  2 s left");
  EXPECT_EQ(ProgressLine(5, 10, 1.0, 10), "[#####.....] 5/10 pages  1/2 KiB  1.2 KiB/s  1 s left");
  // A page count of zero gives an empty bar and no rate, so nothing is divided by it.
  EXPECT_EQ(ProgressLine(0, 0, 1.0, 4), "[....] 0/0 pages  0/0 KiB");
  // Not a full 128 KiB while the last page is still unanswered.
  EXPECT_EQ(ProgressLine(511, 512, 0.0, 0), "511/512 pages  127/128 KiB");
}

TEST(ConsoleView, MessagesGoOutAsCaptionAndText) {
  std::ostringstream err;
  ConsoleView view(err, ConsoleView::Progress::Bar, "CV01", "os.bin");
  view.SetProgressMax(4);
  view.SetProgressPosition(1);
  view.ShowMessage("timeout waiting for ACK", "Error");
  // The bar line is ended before the message so that it stands on its own line.
  EXPECT_NE(err.str().find("\nError: timeout waiting for ACK\n"), std::string::npos) << err.str();
  EXPECT_EQ(err.str().front(), '\r');
  EXPECT_EQ(view.ConnectionText(), "CV01");
  EXPECT_EQ(view.FileText(), "os.bin");
}

TEST(ConsoleView, PlainLinesOncePerTenthAndNothingWhenQuiet) {
  std::ostringstream lines, quiet;
  ConsoleView logged(lines, ConsoleView::Progress::Lines, "CV01", "os.bin");
  ConsoleView silent(quiet, ConsoleView::Progress::None, "CV01", "os.bin");
  for (ConsoleView* view : {&logged, &silent}) {
    view->SetProgressMax(512);
    for (int page = 0; page < 512; ++page) view->SetProgressPosition(page);
    // The status is only stored: it adds no line to the log, whose count stays at ten, one for
    // each tenth from 0 to 9.
    view->SetStatus("sent in 3 seconds");
    view->FinishProgress();
  }
  int count = 0;
  for (char c : lines.str()) count += c == '\n';
  EXPECT_EQ(count, 10) << lines.str();
  EXPECT_EQ(lines.str().find('\r'), std::string::npos);
  EXPECT_EQ(quiet.str(), "");
  EXPECT_EQ(logged.Status(), "sent in 3 seconds");
}

TEST(ConsoleView, NothingBeforeThePageCountAndNothingOnceSilenced) {
  for (const auto progress : {ConsoleView::Progress::Bar, ConsoleView::Progress::Lines}) {
    std::ostringstream err;
    ConsoleView view(err, progress, "CV01", "os.bin");
    view.SetProgressPosition(0);  // a download clears the last one's bar before it knows more
    EXPECT_EQ(err.str(), "");
    view.SetProgressMax(512);
    view.SetProgressPosition(1);
    view.Silence();
    // Everything after this snapshot must leave the stream as it is, including messages and the
    // closing FinishProgress.
    const std::string until_silenced = err.str();
    EXPECT_EQ(until_silenced.back(), '\n');  // a bar is ended, not left open
    view.SetProgressPosition(300);
    view.ShowMessage("timeout waiting for ACK", "Error");
    view.FinishProgress();
    EXPECT_EQ(err.str(), until_silenced);
  }
}

TEST(ConsoleView, KeepsTheRecentFileListInMemory) {
  std::ostringstream err;
  ConsoleView view(err, ConsoleView::Progress::None, "CV01", "os.bin");
  view.AppendRecentFile("a");
  view.AppendRecentFile("b");
  view.RemoveRecentFile(0);
  // Only one entry is left by now, so index 5 is out of range and the call must leave the list
  // alone.
  view.RemoveRecentFile(5);
  EXPECT_EQ(view.RecentFiles(), std::vector<std::string>{"b"});
}

}  // namespace
}  // namespace tilmo::cli
