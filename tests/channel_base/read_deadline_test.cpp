// SPDX-License-Identifier: GPL-2.0-or-later
#include "channel/read_deadline.h"

#include <gtest/gtest.h>

namespace tilmo {
namespace {

TEST(ReadDeadline, LimitIsTakenFromTheFirstUnfilledPass) {
  const struct {
    std::int32_t timeout;
    std::int64_t frequency;
    std::int64_t start;
    // This is start + timeout * frequency / 1024: for 256 at 1'000'000'000 it is 250'000'000. With
    // -5 it lies before the start, 7 - 5 = 2, so the start reading itself is already too late.
    std::int64_t last_in_time;  // the latest reading that still goes on
  } cases[] = {
      {1024, 1'000'000'000, 5, 5 + 1'000'000'000},
      {256, 1'000'000'000, 0, 250'000'000},
      {100, 3'579'545, 10, 10 + 349'564},  // 3579545 * 100 / 1024, truncated
      {0, 1'000'000'000, 7, 7},            // still allows a pass
      {-5, 1024, 7, 2},                    // negative: passed at the first look
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timeout);
    ReadDeadline deadline(Timeout{c.timeout}, c.frequency);
    EXPECT_FALSE(deadline.Started());
    EXPECT_FALSE(deadline.Passed(c.start + 1'000'000'000'000)) << "no deadline before a pass";
    deadline.Start(c.start);
    EXPECT_FALSE(deadline.Passed(c.last_in_time)) << "a reading equal to the deadline goes on";
    EXPECT_TRUE(deadline.Passed(c.last_in_time + 1));
  }
}

// 2147483647 * 1'000'000'000 is about 2.1e18, within the 64-bit limit of about 9.2e18. Divided by
// 1024 and truncated it gives the 2'097'151'999'023'437 that Remaining reports at the start; the
// reading tried before it lies just under that.
TEST(ReadDeadline, LargestTimeoutDoesNotOverflow) {
  ReadDeadline deadline(Timeout::max(), 1'000'000'000);
  deadline.Start(0);
  EXPECT_FALSE(deadline.Passed(2'000'000'000'000'000));
  EXPECT_EQ(deadline.Remaining(0), 2'097'151'999'023'437);
}

}  // namespace
}  // namespace tilmo
