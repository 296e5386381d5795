// SPDX-License-Identifier: GPL-2.0-or-later
// The recent-file list around a download: the entry that leaves it before the channel opens,
// the name that joins it at the end once the channel is open, and the file box's text, which
// stays as typed through both.
#include "app/recent_files.h"

#include <gtest/gtest.h>

#include "tests/support/recording_view.h"

namespace tilmo {
namespace {

using Names = RecentFileList;

TEST(RecentFiles, TheNameLeavesBeforeTheOpenAndComesLastAfterIt) {
  struct Case {
    const char* name;
    Names before;
    std::string file;
    Names without;  // after the check, before the channel opens
  };
  const Case cases[] = {
      {"empty list", {}, "/a/os.bin", {}},
      {"not listed", {"/a/one.bin"}, "/a/os.bin", {"/a/one.bin"}},
      {"listed as typed", {"/a/os.bin", "/b/x.bin"}, "/a/os.bin", {"/b/x.bin"}},
      {"another letter case", {"/A/OS.BIN", "/b/x.bin"}, "/a/os.bin", {"/b/x.bin"}},
      {"only the first of two",
       {"/a/os.bin", "/b/x.bin", "/A/os.bin"},
       "/a/os.bin",
       {"/b/x.bin", "/A/os.bin"}},
      {"already last", {"/b/x.bin", "/a/os.bin"}, "/a/os.bin", {"/b/x.bin"}},
      {"a longer name is another file", {"/a/os.bin.old"}, "/a/os.bin", {"/a/os.bin.old"}},
      {"an empty entry stays", {"", "/a/os.bin"}, "/a/os.bin", {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Names without = WithoutRecentFile(c.before, c.file);
    EXPECT_EQ(without, c.without);
    Names with = c.without;
    with.push_back(c.file);
    EXPECT_EQ(WithRecentFile(without, c.file), with) << "last, spelled as typed";
  }
}

// The box would put a neighbour's name into its text, or clear it: the text stays as typed.
TEST(RecentFiles, TheFileTextStaysAsTyped) {
  class ClearingView final : public test::RecordingView {
   public:
    void SetRecentFiles(const std::vector<std::string>& files) override {
      RecordingView::SetRecentFiles(files);
      file = files.empty() ? "" : files.front();
    }
  };
  const struct { Names shown; } cases[] = {{{}}, {{"/b/x.bin"}}, {{"/b/x.bin", "/a/OS.bin"}}};
  for (const auto& c : cases) {
    ClearingView view;
    view.file = "/a/OS.bin";
    view.recent = {"/old.bin"};
    ShowRecentFiles(view, c.shown);
    EXPECT_EQ(view.recent, c.shown);
    EXPECT_EQ(view.file, "/a/OS.bin");
  }
}

}  // namespace
}  // namespace tilmo
