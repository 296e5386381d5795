// The client's OS layer where the client's own tests do not reach it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "platform/device_access.h"
#include "platform/stop_signals.h"
#include "tests/channel/temp_dir.h"
#include "tests/cli/client_fixture.h"

namespace tilmo::platform {
namespace {

TEST(ReadWriteAccess, SaysWhyADeviceMayNotBeOpened) {
  tilmo::test::TempDir dir;
  const std::string path = dir.path() + "/device";
  EXPECT_FALSE(ReadWriteAccess(path)) << "nothing there: nothing to give rights to";
  cli::test::WriteText(path, "");
  EXPECT_FALSE(ReadWriteAccess(path));
  ASSERT_EQ(::chmod(path.c_str(), 0400), 0);
  if (::geteuid() == 0) GTEST_SKIP() << "root may open anything";
  EXPECT_EQ(ReadWriteAccess(path), std::errc::permission_denied);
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
