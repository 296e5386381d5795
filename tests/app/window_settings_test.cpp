// SPDX-License-Identifier: GPL-2.0-or-later
// The settings the dialogs keep between runs, apart from any store: the names and order of the
// values, what is read where nothing was kept, and the texts that hold the recent-file list and
// integers kept as text.
#include "app/window_settings.h"

#include <gtest/gtest.h>

#include "tests/app/map_store.h"

namespace tilmo {
namespace {

using test::MapStore;

constexpr ScreenRect kDesigned{195, 111, 315, 173};

TEST(WindowSettings, NothingKeptGivesTheDesignedFrameAndNoFiles) {
  MapStore store;
  const WindowSettings read = ReadWindowSettings(store, kDesigned);
  EXPECT_EQ(read.frame.left, 195);
  EXPECT_EQ(read.frame.top, 111);
  EXPECT_EQ(read.frame.width, 315);
  EXPECT_EQ(read.frame.height, 173);
  EXPECT_TRUE(read.recent_files.empty());
  EXPECT_EQ(read.last_file, "");
  EXPECT_EQ(ReadSavedConnection(store), "");
  EXPECT_EQ(store.log,
            (std::vector<std::string>{"read top", "read width", "read left", "read height",
                                      "read osdownloaded", "read lastosdownloaded", "read com"}));
}

TEST(WindowSettings, WrittenValuesReadBack) {
  MapStore store;
  WindowSettings kept;
  kept.frame = {-20, 40, 400, 300};
  kept.recent_files = {"/a/one.bin", "", "/b/two.bin"};
  kept.last_file = "/a/typed.bin";
  WriteWindowSettings(store, kept, "CV01");
  EXPECT_EQ(store.log, (std::vector<std::string>{"write top", "write width", "write left",
                                                 "write height", "write osdownloaded",
                                                 "write lastosdownloaded", "write com"}));
  EXPECT_EQ(std::get<std::string>(store.values["osdownloaded"]),
            "/a/one.bin\r\n\r\n/b/two.bin\r\n");

  const WindowSettings read = ReadWindowSettings(store, kDesigned);
  EXPECT_EQ(read.frame.left, -20);
  EXPECT_EQ(read.frame.top, 40);
  EXPECT_EQ(read.frame.width, 400);
  EXPECT_EQ(read.frame.height, 300);
  EXPECT_EQ(read.recent_files, kept.recent_files);
  EXPECT_EQ(read.last_file, "/a/typed.bin");
  EXPECT_EQ(ReadSavedConnection(store), "CV01");
}

TEST(WindowSettings, SplitLines) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a.bin\r\n", {"a.bin"}},
      {"a.bin", {"a.bin"}},
      {"a\rb\nc", {"a", "b", "c"}},        // a lone CR and a lone LF
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},  // an empty line is an empty entry
      {"\r\n", {""}},                      // only a line end
      {"a\n\r", {"a", ""}},                // LF then CR is two ends
  };
  for (const Case& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
}

TEST(WindowSettings, JoinLinesEndsEveryEntry) {
  EXPECT_EQ(JoinLines({}), "");
  EXPECT_EQ(JoinLines({"a.bin"}), "a.bin\r\n");
  EXPECT_EQ(JoinLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

TEST(WindowSettings, IntegerFromText) {
  struct Case {
    const char* text;
    std::optional<int> number;
  };
  const Case cases[] = {
      {"120", 120},
      {" \t120\r\n", 120},
      {"+7", 7},
      {"-2147483648", -2147483647 - 1},
      {"2147483647", 2147483647},
      {"0120", 120},
      {"2147483648", std::nullopt},  // past an int
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"high", std::nullopt},
      {"12px", std::nullopt},
      {"1 2", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(IntegerFromText(c.text), c.number) << '"' << c.text << '"';
}

}  // namespace
}  // namespace tilmo
