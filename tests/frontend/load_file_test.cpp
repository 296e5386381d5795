// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/load_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tilmo {
namespace {

namespace fs = std::filesystem;

// Reads files back through LoadFileAsString and probes FileExists, for whole contents and for the
// refusals with their error texts. The tests share the name path_, which carries the process id so
// that test processes running side by side keep apart. Tests that run in one process meet the same
// name again, so they rely on the destructor's removal to start without a file.
class LoadFileTest : public testing::Test {
 protected:
  LoadFileTest()
      : path_(fs::temp_directory_path() / ("tilmo-load-" + std::to_string(::getpid()))) {}
  ~LoadFileTest() override { fs::remove(path_); }
  fs::path path_;
};

TEST_F(LoadFileTest, ReadsEveryByteIncludingZeros) {
  // The length 6 is needed: as a plain C string the text would end at its first byte, a zero, and
  // be empty.
  const std::string content("\x00\x01\xFF\x00zz", 6);
  std::ofstream(path_, std::ios::binary) << content;
  EXPECT_EQ(LoadFileAsString(path_.string()).bytes, TAB(content.begin(), content.end()));
  EXPECT_EQ(LoadFileAsString(path_.string()).error, "");
  EXPECT_TRUE(FileExists(path_.string()));
}

TEST_F(LoadFileTest, MissingFileNamesItsPathAndReason) {
  const std::string error = LoadFileAsString(path_.string()).error;
  EXPECT_NE(error.find(path_.string()), std::string::npos) << error;
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  EXPECT_FALSE(FileExists(path_.string()));
  EXPECT_FALSE(FileExists(path_.parent_path().string())) << "a directory is no file";
}

TEST_F(LoadFileTest, FileHeldByAnotherProgramIsRefused) {
  std::ofstream(path_, std::ios::binary) << "data";
  const int holder = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  // A flock lock belongs to one open of the file, so a second open in this same process conflicts
  // with it just as another program's would.
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  EXPECT_NE(LoadFileAsString(path_.string()).error.find("in use by another program"),
            std::string::npos);
  ::close(holder);
  EXPECT_EQ(LoadFileAsString(path_.string()).bytes, TAB({'d', 'a', 't', 'a'}));
}

TEST_F(LoadFileTest, OnlyRegularFilesAreImagesAndNothingWaits) {
  // A FIFO without a writer would hold an ordinary open for ever; /dev/zero never ends.
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  const fs::path link = path_.string() + ".link";
  fs::create_symlink("/dev/zero", link);
  for (const std::string& name : {path_.string(), link.string(), std::string("/dev/zero")}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(FileExists(name));
    const ImageRead read = LoadFileAsString(name);
    EXPECT_TRUE(read.bytes.empty());
    EXPECT_NE(read.error.find("not a regular file"), std::string::npos) << read.error;
  }
  fs::remove(link);
  // The pipe has to go first, since opening it for writing would wait for a reader.
  fs::remove(path_);
  // A link to a regular file is that file.
  std::ofstream(path_, std::ios::binary) << "data";
  fs::create_symlink(path_, link);
  EXPECT_TRUE(FileExists(link.string()));
  EXPECT_EQ(LoadFileAsString(link.string()).bytes, TAB({'d', 'a', 't', 'a'}));
  // The destructor removes path_ alone, so the link is removed here.
  fs::remove(link);
}

}  // namespace
}  // namespace tilmo
