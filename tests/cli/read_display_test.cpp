// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/read_display.h"

#include <gtest/gtest.h>

namespace tilmo::cli {
namespace {

TEST(TimeLeftText, NoEstimateBeforeThereIsSomethingToGoBy) {
  const struct {
    int done;
    int total;
    double seconds;
    const char* text;
  } cases[] = {
      {0, 512, 0.0, ""},
      {1, 512, 0.01, ""},
      {10, 512, 0.5, ""},
      {64, 512, 1.5, "0:11 left"},
      {256, 512, 45.0, "0:45 left"},
      {512, 512, 90.0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TimeLeftText(c.done, c.total, c.seconds), c.text) << c.done << " " << c.seconds;
  }
}

}  // namespace
}  // namespace tilmo::cli
