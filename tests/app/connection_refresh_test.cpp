// SPDX-License-Identifier: GPL-2.0-or-later
// The connection list's refresh, tick by tick, on a list that keeps its items as a plain
// drop-down list does.
#include "app/connection_refresh.h"

#include <gtest/gtest.h>

#include "tests/app/connection_refresh_cases.h"
#include "tests/app/fake_connection_box.h"

namespace tilmo {
namespace {

using test::FakeConnectionBox;
using Names = std::vector<std::string>;

TEST(ConnectionRefresh, LaterTicksFollowTheFreshList) {
  for (const test::RefreshCase& c : test::RefreshCases()) {
    SCOPED_TRACE(c.name);
    FakeConnectionBox box(c.before, c.selected);
    bool restored = true;
    int saved_reads = 0;
    RefreshConnections(box, c.fresh, restored, [&] {
      ++saved_reads;
      return std::string("COM1");
    });
    EXPECT_EQ(box.items, c.after);
    EXPECT_EQ(box.Text(), c.selection);
    EXPECT_EQ(saved_reads, 0) << "the saved connection is read on the first tick only";
  }
}

// Three ticks from an empty list: each row names the fresh list at every tick and what is
// selected after it. The saved connection is applied at the first tick only, listed or not.
TEST(ConnectionRefresh, FirstTickSelectsTheSavedConnectionOnce) {
  struct Tick {
    Names fresh;
    std::string selection;
  };
  struct Case {
    const char* name;
    std::string saved;
    std::vector<Tick> ticks;
  };
  const Case cases[] = {
      {"saved in another case", "cv01", {{{"COM1", "CV01"}, "CV01"}, {{"COM1", "CV01"}, "CV01"}}},
      {"nothing saved", "", {{{"COM1", "CV01"}, ""}, {{"COM1", "CV01"}, ""}}},
      {"saved, listed only later", "CV02", {{{"COM1"}, ""}, {{"COM1", "CV02"}, ""}}},
      {"saved, gone and back", "CV01", {{{"CV01"}, "CV01"}, {{}, ""}, {{"CV01"}, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeConnectionBox box;
    bool restored = false;
    int saved_reads = 0;
    for (const Tick& tick : c.ticks) {
      RefreshConnections(box, tick.fresh, restored, [&] {
        ++saved_reads;
        return c.saved;
      });
      EXPECT_TRUE(restored);
      EXPECT_EQ(box.items, tick.fresh);
      EXPECT_EQ(box.Text(), tick.selection);
    }
    EXPECT_EQ(saved_reads, 1);
  }
}

// A later tick leaves the user's own choice alone.
TEST(ConnectionRefresh, LaterTicksKeepTheUsersChoice) {
  FakeConnectionBox box;
  bool restored = false;
  const auto saved = [] { return std::string("CV01"); };
  RefreshConnections(box, {"COM1", "CV01"}, restored, saved);
  EXPECT_EQ(box.Text(), "CV01");
  box.SetSelectedIndex(0);
  RefreshConnections(box, {"COM1", "CV01"}, restored, saved);
  EXPECT_EQ(box.Text(), "COM1");
}

}  // namespace
}  // namespace tilmo
