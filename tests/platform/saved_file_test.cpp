// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/saved_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace tilmo::platform {
namespace {

namespace fs = std::filesystem;

class SavedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("tilmo-saved-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // A file that cannot be opened reads as an empty string, so a missing file fails a comparison
  // with real content.
  std::string Content(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Every name in the folder: nothing may be left beside the file.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    // The iterator's order is unspecified; comparing the whole list works here because one name at
    // most is expected.
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  fs::path dir_;
};

TEST_F(SavedFile, ComesWholeUnderItsNameAndReplacesOnlyWhenAsked) {
  const fs::path path = dir_ / "backup.bin";
  const std::vector<std::uint8_t> first{0x00, 0xFF, 0x10};
  const std::vector<std::uint8_t> second{0x42};
  // The result converts to true on an error, so EXPECT_FALSE means the save succeeded.
  EXPECT_FALSE(SaveFileWhole(path.string(), first, false));
  // The length is given because the data starts with a zero byte, at which a plain literal would
  // end.
  EXPECT_EQ(Content(path), std::string("\x00\xFF\x10", 3));
  EXPECT_EQ(SaveFileWhole(path.string(), second, false), std::errc::file_exists);
  EXPECT_EQ(Content(path), std::string("\x00\xFF\x10", 3)) << "an existing file stays";
  EXPECT_FALSE(SaveFileWhole(path.string(), second, true));
  // 0x42 is "B"; anything left of the longer, three-byte content would show here.
  EXPECT_EQ(Content(path), "B");
  EXPECT_EQ(Names(), std::vector<std::string>{"backup.bin"});
}

TEST_F(SavedFile, AFailureLeavesNothing) {
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  EXPECT_TRUE(SaveFileWhole((dir_ / "missing" / "backup.bin").string(), bytes, false));
  fs::create_directory(dir_ / "taken");
  // Replacing is allowed in this call, so the error comes from the target being a directory and
  // not from the name being taken.
  EXPECT_TRUE(SaveFileWhole((dir_ / "taken").string(), bytes, true)) << "a directory stays";
  EXPECT_EQ(Names(), std::vector<std::string>{"taken"});
}

}  // namespace
}  // namespace tilmo::platform
