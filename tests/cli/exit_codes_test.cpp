// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/exit_codes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace tilmo::cli {
namespace {

// Two sets are built independently, one from the table and one from what the client can return,
// and compared at the end. A code without a row fails the test, and so does a row whose code
// nothing gives.
TEST(ExitCodes, EachOutcomeHasItsOwnAndOnlySuccessIsZero) {
  // A download already running is the dialog's alone: the client runs one per port.
  const CommandOutcome outcomes[] = {
      CommandOutcome::Success,         CommandOutcome::NoFile,        CommandOutcome::EmptyFile,
      CommandOutcome::FileTooLarge,    CommandOutcome::NoConnection,  CommandOutcome::NoMonitor,
      CommandOutcome::ImageUnreadable, CommandOutcome::PrepareFailed, CommandOutcome::UploadFailed,
      CommandOutcome::StreamFailed,    CommandOutcome::Declined,      CommandOutcome::Unverified};
  // The reads of the flash end in their own.
  std::set<int> codes{kExitInternal, kExitUsage, kExitNoPortChosen, kExitReadFailed,
                      kExitImageDiffers};
  std::set<int> documented;
  for (const ExitCodeRow& row : ExitCodeTable()) {
    EXPECT_TRUE(documented.insert(row.code).second) << row.code;
    // A negative second code means the row has just one. The row for stops by signal needs two,
    // 130 and 143.
    if (row.second_code >= 0) documented.insert(row.second_code);
  }
  for (const CommandOutcome outcome : outcomes) {
    const int code = ExitCodeFor(outcome);
    EXPECT_EQ(code == 0, outcome == CommandOutcome::Success);
    // Inserting reports whether the code was new, so an outcome that shares its status with
    // another, or with one of the five codes put in at the start, is caught here.
    EXPECT_TRUE(codes.insert(code).second) << code;
  }
  codes.insert({ExitCodeForStop(SIGINT), ExitCodeForStop(SIGTERM)});
  EXPECT_EQ(documented, codes);
}

// A command returns an ending; the table alone gives its status.
TEST(ExitCodes, EachEndingIsARowOfTheTable) {
  for (const ExitCodeRow& row : ExitCodeTable()) {
    // The signal matters only to the row for a stopped command, whose first code is the one for
    // SIGINT; SIGTERM is checked separately below.
    EXPECT_EQ(ExitStatus(row.ending, SIGINT), row.code) << row.name;
  }
  EXPECT_EQ(ExitStatus(Ending::Stopped, SIGTERM), ExitCodeForStop(SIGTERM));
  EXPECT_EQ(ExitStatus(EndingFor(CommandOutcome::NoMonitor)), kExitNoMonitor);
}

// The README's table of exit statuses, row by row, is the client's own.
TEST(ExitCodes, TheReadmeShowsTheTable) {
  std::ifstream readme(TILMO_SOURCE_DIR "/README.md");
  ASSERT_TRUE(readme) << TILMO_SOURCE_DIR "/README.md";
  std::vector<std::string> rows;
  bool in_table = false;
  // Reading begins after the exact header line, skips the separator under it and stops at the
  // first line that does not start with a bar, so other tables in the README play no part. If the
  // header is reworded, no rows are collected and the comparison fails.
  for (std::string line; std::getline(readme, line);) {
    if (line == "| Status | Meaning |") {
      in_table = true;
    } else if (in_table && line.rfind("|---", 0) != 0) {
      if (line.rfind('|', 0) != 0) break;
      rows.push_back(line);
    }
  }
  std::vector<std::string> expected;
  for (const ExitCodeRow& row : ExitCodeTable()) {
    // The row is rebuilt as Markdown and has to match the README to the character, spaces
    // included.
    expected.push_back("| " + CodesText(row) + " | " + std::string(row.meaning) + " |");
  }
  EXPECT_EQ(rows, expected);
}

TEST(ExitCodes, EachRowHasItsOwnJsonName) {
  std::set<std::string_view> names;
  for (const ExitCodeRow& row : ExitCodeTable()) {
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    EXPECT_EQ(ExitCodeName(row.code), row.name);
    if (row.second_code >= 0) {
      // Both codes of a row answer to the same name, so SIGINT and SIGTERM are not told apart by
      // it.
      EXPECT_EQ(ExitCodeName(row.second_code), row.name);
    }
  }
  EXPECT_EQ(ExitCodeName(12), "internal_error") << "no path gives 12";
}

TEST(ExitCodes, TheHelpListsEveryRowWithItsMessagesInQuotes) {
  const std::string help = ExitCodeHelp();
  EXPECT_EQ(
      help.rfind(
          "Exit status:\n       0  the image was written and verified (with --classic: every page "
          "answered)\n",
          0),
      0u)
      << help;
  // The leading newline ties each text to the start of a line. Codes are right-aligned in eight
  // columns, the width of "130, 143".
  const char* const lines[] = {
      "\n       5  the connection could not be opened (\"Error, cound not connect to "
      "calculator\")\n",
      "\n      11  no \"--port\" or \"TILMO_PORT\" given and not exactly one connection found, or "
      "\"--all\" found none or was not confirmed\n",
      "\n130, 143  stopped by SIGINT (Ctrl-C) or SIGTERM\n",
  };
  for (const char* line : lines) EXPECT_NE(help.find(line), std::string::npos) << line;
  // Options and messages appear in double quotes in the help, so no backtick may be left anywhere
  // in it.
  EXPECT_EQ(help.find('`'), std::string::npos) << help;
}

}  // namespace
}  // namespace tilmo::cli
