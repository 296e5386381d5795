// SPDX-License-Identifier: GPL-2.0-or-later
// The client's OS layer where the client's own tests do not reach it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "platform/device_access.h"
#include "platform/stop_signals.h"
#include "tests/channel/temp_dir.h"
#include "tests/cli/client_fixture.h"

namespace tilmo::platform {
namespace {

// The access check of `path` as another user would get it: root may open anything, so a root
// test asks as nobody, in a child process of its own.
std::error_code AccessAsAUser(const std::string& path) {
  if (::geteuid() != 0) return ReadWriteAccess(path);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(255);
    ::_exit(ReadWriteAccess(path).value());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    return std::make_error_code(std::errc::no_child_process);
  }
  return {WEXITSTATUS(status), std::generic_category()};
}

TEST(ReadWriteAccess, SaysWhyADeviceMayNotBeOpened) {
  tilmo::test::TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string path = dir.path() + "/device";
  EXPECT_FALSE(AccessAsAUser(path)) << "nothing there: nothing to give rights to";
  cli::test::WriteText(path, "");
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  EXPECT_FALSE(AccessAsAUser(path));
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  EXPECT_EQ(AccessAsAUser(path), std::errc::permission_denied);
}

TEST(StopSignals, TheFirstSignalIsTheRequestAndARepeatAtOnceIsTheSame) {
  EXPECT_EQ(SignalName(SIGINT), "SIGINT");
  EXPECT_EQ(SignalName(SIGTERM), "SIGTERM");
  {
    const StopSignals signals;
    EXPECT_EQ(StopSignals::Received(), 0);
    ASSERT_EQ(std::raise(SIGTERM), 0);
    ASSERT_EQ(std::raise(SIGINT), 0);  // within a moment of the first: the same request
    EXPECT_EQ(StopSignals::Received(), SIGTERM);
  }
  // The handlers in place before are back.
  struct sigaction now {};
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace tilmo::platform
