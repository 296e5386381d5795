// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/read_display.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tilmo::cli {
namespace {

// The read's line is the download's, after what it is doing; no rate before a second of pages.
TEST(ReadProgressText, TheDownloadsLineWithNoEstimateBeforeASecond) {
  const struct {
    int done;
    int total;
    double seconds;
    int columns;
    const char* text;
  } cases[] = {
      {0, 512, 0.0, 0, "reading the flash: 0/512 pages  0/128 KiB"},
      {1, 512, 0.01, 0, "reading the flash: 1/512 pages  0/128 KiB"},
      {10, 512, 0.5, 0, "reading the flash: 10/512 pages  2/128 KiB"},
      {64, 512, 1.5, 0, "reading the flash: 64/512 pages  16/128 KiB  10.7 KiB/s  11 s left"},
      {512, 512, 12.0, 0, "reading the flash: 512/512 pages  128/128 KiB  10.7 KiB/s  0 s left"},
      // A terminal's line gets the bar where it fits, and never reaches the last column.
      {256, 512, 6.0, 100,
       "reading the flash: [###############...............] 256/512 pages  64/128 KiB  10.7 "
       "KiB/s  6 s left"},
      {256, 512, 6.0, 60, "reading the flash: 256/512 pages  64/128 KiB  10.7 KiB/s  6"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadProgressText("reading the flash", c.done, c.total, c.seconds, c.columns), c.text)
        << c.done << " " << c.seconds << " " << c.columns;
  }
}

// A log gets a line per tenth; each stage is counted from its own start.
TEST(ReadDisplay, ALogGetsALinePerTenthOfEachStage) {
  std::ostringstream err;
  ReadDisplay display(err, ReadDisplay::Style::Lines, nullptr, "CV01");
  for (int page = 1; page <= 512; ++page) display.Page("reading the flash", page, 512);
  for (int page = 1; page <= 512; ++page) display.Page("verifying", page, 512);
  display.Finish();
  std::istringstream lines(err.str());
  int reading = 0;
  int verifying = 0;
  std::string last;
  for (std::string line; std::getline(lines, line); last = line) {
    if (line.starts_with("reading the flash: ")) ++reading;
    if (line.starts_with("verifying: ")) ++verifying;
  }
  EXPECT_EQ(reading, 11);  // the first page, each tenth after it, the last
  EXPECT_EQ(verifying, 11);
  EXPECT_TRUE(last.starts_with("verifying: 512/512 pages  128/128 KiB")) << last;
}

}  // namespace
}  // namespace tilmo::cli
