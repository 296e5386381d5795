// SPDX-License-Identifier: GPL-2.0-or-later
// Two names of one port agree, and names of different ports do not.
#include "platform/port_identity.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "tests/channel/temp_dir.h"

namespace tilmo::platform {
namespace {

// One pseudo-terminal for the test's length: a serial device that needs no hardware.
class Pty {
 public:
  // On failure the path stays empty and the descriptors stay -1, so a test has to assert a
  // non-empty path before it uses the name.
  Pty() {
    char name[256] = {};
    if (::openpty(&controller_, &device_, name, nullptr, nullptr) == 0) path_ = name;
  }
  // Both ends stay open until here, which keeps the device name valid while a test holds the
  // object.
  ~Pty() {
    if (controller_ >= 0) ::close(controller_);
    if (device_ >= 0) ::close(device_);
  }
  // A copy would close the same two descriptors a second time.
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  const std::string& path() const { return path_; }

 private:
  int controller_ = -1;
  int device_ = -1;
  std::string path_;
};

TEST(PortIdentity, NamesOfOneDeviceAgreeAfterLinksAndDots) {
  const Pty pty;
  ASSERT_FALSE(pty.path().empty());
  const test::TempDir dir;
  const std::string link = dir.path() + "/calculator";
  const std::string link_to_link = dir.path() + "/again";
  ASSERT_EQ(::symlink(pty.path().c_str(), link.c_str()), 0);
  ASSERT_EQ(::symlink(link.c_str(), link_to_link.c_str()), 0);
  // Only the last part of the terminal's path is kept: "/dev/pts/3" becomes "/dev/../dev/pts/./3",
  // the same device by a different spelling.
  const std::string dotted = "/dev/../dev/pts/./" + pty.path().substr(pty.path().rfind('/') + 1);

  const std::optional<std::string> key = PortIdentity(pty.path());
  ASSERT_TRUE(key.has_value());
  for (const std::string& name : {link, link_to_link, dotted}) {
    EXPECT_EQ(PortIdentity(name), key) << name;
  }
  // The same rule for a device that is no terminal: the link and its target share one key.
  const std::string null_link = dir.path() + "/null";
  ASSERT_EQ(::symlink("/dev/null", null_link.c_str()), 0);
  EXPECT_EQ(PortIdentity(null_link), PortIdentity("/dev/null"));
}

TEST(PortIdentity, DifferentDevicesAndPipesDiffer) {
  // Both terminals are open at once; were the first closed before the second opened, the system
  // could hand out the same name again.
  const Pty first;
  const Pty second;
  ASSERT_FALSE(first.path().empty());
  ASSERT_FALSE(second.path().empty());
  const std::optional<std::string> keys[] = {
      PortIdentity(first.path()), PortIdentity(second.path()), PortIdentity("/dev/null"),
      PortIdentity("null"),  // no "com", no "/": an emulator's socket of that name
      PortIdentity("CV1"),        PortIdentity("cv1"),
  };
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    ASSERT_TRUE(keys[i].has_value()) << i;
    // With j below i each pair is compared once and no key with itself: six keys make 15 pairs.
    // "CV1" and "cv1" are one of them, so case counts in such names.
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(keys[i], keys[j]) << i << " " << j;
  }
  // Asking again for the same bare name gives the same key, so the differences above come from the
  // names and not from the call.
  EXPECT_EQ(PortIdentity("CV1"), keys[4]);
}

TEST(PortIdentity, NamesThatLeadNowhereHaveNone) {
  const test::TempDir dir;
  // The link itself exists but its target is never created, so finding the name in its folder is
  // not enough for a key.
  const std::string dangling = dir.path() + "/dangling";
  ASSERT_EQ(::symlink((dir.path() + "/gone").c_str(), dangling.c_str()), 0);
  for (const std::string& name :
       {std::string(), dir.path() + "/missing", dangling, std::string("COM-none-such")}) {
    EXPECT_EQ(PortIdentity(name), std::nullopt) << name;
  }
}

}  // namespace
}  // namespace tilmo::platform
