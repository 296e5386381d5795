// SPDX-License-Identifier: GPL-2.0-or-later
// The line under "Error, cound not connect to calculator" that says what stood in the way.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "cli/exit_codes.h"
#include "tests/channel/linux/held_port.h"
#include "tests/channel/socket_file.h"
#include "tests/cli/client_fixture.h"

namespace tilmo::cli {
namespace {

using test::ClientDownload;
using test::Result;
using test::RunCli;

// Ends each expected text below. The texts are compared whole, so the cause must stand before this
// line and nothing may follow it.
constexpr const char* kNoConnection = "error: Error, cound not connect to calculator\n";

class NoConnectionCause : public ClientDownload {
 protected:
  // The client's messages for a download over `port`, which must fail to open.
  std::string MessagesFor(const std::string& port) {
    // --quiet keeps progress lines out of the error stream, so that callers can compare it
    // exactly. The image is a whole one, which leaves the port as the only thing that can fail.
    const Result result = RunCli({"download", "--quiet", "--port", port.c_str(), image_.c_str()});
    EXPECT_EQ(result.code, kExitNoConnection) << port << ": " << result.err;
    EXPECT_EQ(result.out, "");
    return result.err;
  }
  // The fixture points XDG_RUNTIME_DIR at dir_, so the client looks for emulator pipes here. SetUp
  // does not create the directory; a test that needs it must.
  std::string Emulators() const { return dir_ + "/tilmo"; }
};

TEST_F(NoConnectionCause, APortHeldByAnotherProgramIsNamedWithThatProgram) {
  tilmo::test::HeldPort port("portholder");
  ASSERT_TRUE(port.Held());
  EXPECT_EQ(MessagesFor(port.Path()),
            "tilmo-cli: " + port.Path() + " is held by another program: portholder (pid " +
                std::to_string(port.Pid()) + "); close it there and try again\n" + kNoConnection);
}

TEST_F(NoConnectionCause, WhatStoodInTheWayOfAPipeOrADevice) {
  const std::string emulators = Emulators();
  // Mode 0700 passes the privacy check, so a case that starts with this fails for its own reason.
  // ASSERT_EQ returns from the lambda only; the case still runs after a failure here.
  const auto make_private = [&emulators] { ASSERT_EQ(::mkdir(emulators.c_str(), 0700), 0); };
  const struct {
    const char* what;
    std::function<void()> prepare;
    // A name without a slash, even "ptmx", is looked up as a pipe; the client only suggests
    // /dev/ptmx. The rows that mean a device give a full path.
    std::string port;
    std::string cause;
  } cases[] = {
      {"no emulator directory", [] {}, "CV01",
       "the emulator pipe CV01 does not exist in " + emulators},
      {"no such pipe", make_private, "CV01",
       "the emulator pipe CV01 does not exist in " + emulators},
      {"a bare device name", make_private, "ptmx",
       "the emulator pipe ptmx does not exist in " + emulators + "; did you mean /dev/ptmx?"},
      {"open to others", [&emulators] { ASSERT_EQ(::mkdir(emulators.c_str(), 0755), 0); }, "CV01",
       "the emulator directory " + emulators +
           " is not private and was ignored: group or others have rights on it (mode 0755)"},
      {"a link",
       [this, &emulators] {
         // The target is itself a private directory, so the link is the only thing left to object
         // to.
         ASSERT_EQ(::mkdir((dir_ + "/elsewhere").c_str(), 0700), 0);
         ASSERT_EQ(::symlink((dir_ + "/elsewhere").c_str(), emulators.c_str()), 0);
       },
       "CV01",
       "the emulator directory " + emulators +
           " is not private and was ignored: it is a symbolic link"},
      {"a file", [&emulators] { test::WriteText(emulators, ""); }, "CV01",
       "the emulator directory " + emulators +
           " is not private and was ignored: it is not a directory"},
      {"a file in place of the socket",
       [&] {
         // The directory has to exist first, since WriteText creates only the file.
         make_private();
         test::WriteText(emulators + "/CV01", "");
       },
       "CV01", emulators + "/CV01 is not an emulator's socket"},
      {"a socket nobody listens on",
       [&] {
         make_private();
         // The socket file exists but has no listener, which must read differently from a pipe
         // that is missing.
         ASSERT_TRUE(tilmo::test::MakeSocket(emulators + "/CV01"));
       },
       "CV01", "no emulator answers on the pipe CV01 in " + emulators},
      {"no such device", [] {}, "/nonexistent/ttyUSB0",
       "/nonexistent/ttyUSB0 does not exist; \"tilmo-cli list\" shows the connections there are"},
      {"a file named as a device", [] {}, image_, image_ + " is not a serial device"},
  };
  for (const auto& c : cases) {
    // All cases share one dir_, so each starts by clearing what the last one made; otherwise mkdir
    // would fail on the existing name. For a symbolic link remove_all deletes the link and not its
    // target, so "elsewhere" needs its own call.
    std::filesystem::remove_all(emulators);
    std::filesystem::remove_all(dir_ + "/elsewhere");
    c.prepare();
    EXPECT_EQ(MessagesFor(c.port), "tilmo-cli: " + c.cause + "\n" + kNoConnection) << c.what;
  }
}

// Root may own nothing of another's, so only root can show this rule broken.
TEST_F(NoConnectionCause, AnEmulatorDirectoryOfAnotherUserIsIgnored) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the directory away";
  ASSERT_EQ(::mkdir(Emulators().c_str(), 0700), 0);
  // The mode stays 0700, so the owner is the only thing wrong with the directory.
  ASSERT_EQ(::chown(Emulators().c_str(), 65534, 65534), 0);
  EXPECT_EQ(MessagesFor("CV01"),
            "tilmo-cli: the emulator directory " + Emulators() +
                " is not private and was ignored: it belongs to user 65534, not to you\n" +
                kNoConnection);
}

// A character device that only root may open, tried as nobody: the client run in a child that
// gave up root's rights, its messages brought back through a pipe.
TEST_F(NoConnectionCause, ASerialDeviceWithoutRightsGetsTheHintForItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make the device and give up its rights";
  const std::string device = dir_ + "/ttyUSB7";
  ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0600, ::makedev(1, 3)), 0);  // as /dev/null
  // mkdtemp made the directory with mode 0700. The child runs as another user and must pass
  // through it to reach both the device and the image.
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(image_.c_str(), 0644), 0);
  // After the fork the child has its own copy of memory, so its result can come back only through
  // this pipe and the exit status.
  int messages[2];
  ASSERT_EQ(::pipe(messages), 0);
  const pid_t child = ::fork();
  // Each path through this block ends in _exit: a child that returned would go on with the
  // parent's test and its TearDown. Codes 100 and 101 mark failures of the child's own set-up and
  // write, apart from the client's codes.
  if (child == 0) {
    ::close(messages[0]);
    // The group goes first: once setuid has given up root, setgid would be refused.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    const Result result = RunCli({"download", "--quiet", "--port", device.c_str(), image_.c_str()});
    const bool written = ::write(messages[1], result.err.data(), result.err.size()) ==
                         static_cast<ssize_t>(result.err.size());
    ::_exit(written ? result.code : 101);
  }
  ::close(messages[1]);
  std::string err;
  char buffer[512];
  // Reads until the end of the pipe, which comes only because the parent closed its own write end
  // above. Reading before waitpid also keeps the child from blocking on a full pipe while the
  // parent waits for it.
  for (ssize_t got; (got = ::read(messages[0], buffer, sizeof buffer)) > 0;)
    err.append(buffer, got);
  ::close(messages[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // WEXITSTATUS means something only for a child that exited by itself, not for one ended by a
  // signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kExitNoConnection) << err;
  // Only root may open it: no group to join.
  EXPECT_EQ(err, "hint: you may not open " + device +
                     "; it belongs to user root and group root (mode 0600), and no group you "
                     "could join may open it. A udev rule that gives it a group with read and "
                     "write rights (GROUP=\"dialout\", MODE=\"0660\") gives access: ask the "
                     "administrator.\n" +
                     kNoConnection);
}

}  // namespace
}  // namespace tilmo::cli
