// SPDX-License-Identifier: GPL-2.0-or-later
#include "channel/posix/emulator_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/channel/temp_dir.h"

namespace tilmo {
namespace {

// The three cases are a directory made by MakeEmulatorDir, a symlink to that same directory, and
// an existing directory open to its group.
TEST(EmulatorDir, TrustsOnlyAPrivateRealDirectory) {
  test::TempDir dir;
  const std::string own = dir.path() + "/own";
  ASSERT_TRUE(MakeEmulatorDir(own));
  EXPECT_TRUE(EmulatorDirTrusted(own));
  const std::string link = dir.path() + "/link";
  // The target was trusted a moment ago, so refusing the link shows that the path itself is
  // judged, not what it leads to.
  ASSERT_EQ(::symlink(own.c_str(), link.c_str()), 0);
  EXPECT_FALSE(EmulatorDirTrusted(link));
  const std::string open = dir.path() + "/open";
  // mkdir applies the umask: with 022, 0770 becomes 0750. The chmod that follows sets the group's
  // write bit whatever the umask.
  ASSERT_EQ(::mkdir(open.c_str(), 0770), 0);
  ::chmod(open.c_str(), 0770);
  EXPECT_FALSE(EmulatorDirTrusted(open));
  EXPECT_FALSE(MakeEmulatorDir(open));
}

TEST(EmulatorDir, FollowsTheRuntimeDirectory) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // Copied because a later setenv or unsetenv may invalidate the pointer from getenv; afterwards
  // `saved` is only tested for null.
  const std::string restore = saved ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
  EXPECT_EQ(EmulatorDirPath(), "/run/user/1234/tilmo");
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(EmulatorDirPath(), "/tmp/tilmo-" + std::to_string(::getuid()));
  if (saved) ::setenv("XDG_RUNTIME_DIR", restore.c_str(), 1);
}

}  // namespace
}  // namespace tilmo
