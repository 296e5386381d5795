#include "cli/port_choice.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "cli/exit_codes.h"

namespace tilmo::cli {
namespace {

TEST(ChoosePort, TakesTheNamedOrTheOnlyConnection) {
  const std::vector<std::string> none, one{"CV01"}, two{"/dev/ttyUSB0", "CV01"};
  EXPECT_EQ(ChoosePort("/dev/ttyACM0", two).name, "/dev/ttyACM0");
  EXPECT_EQ(ChoosePort("CV07", none).name, "CV07");
  EXPECT_EQ(ChoosePort(std::nullopt, one).name, "CV01");

  const PortChoice empty = ChoosePort(std::nullopt, none);
  EXPECT_FALSE(empty.name);
  EXPECT_NE(empty.refusal.find("no connection found"), std::string::npos);

  const PortChoice several = ChoosePort(std::nullopt, two);
  EXPECT_FALSE(several.name);
  EXPECT_NE(several.refusal.find("\n  /dev/ttyUSB0\n  CV01"), std::string::npos) << several.refusal;
}

TEST(PermissionHint, OnlyForASerialPortWeMayNotOpen) {
  const struct {
    const char* name;
    int open_errno;
    bool hint;
  } cases[] = {
      {"/dev/ttyUSB0", EACCES, true},
      {"COM3", EPERM, true},
      {"/dev/ttyUSB0", ENOENT, false},
      {"/dev/ttyUSB0", 0, false},
      {"CV01", EACCES, false},
      // Listed as an emulator pipe, so opened as one: no device rights to give.
      {"CV01-compat", EACCES, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PermissionHint(c.name, c.open_errno).find("dialout") != std::string::npos, c.hint)
        << c.name << " " << c.open_errno;
  }
}

TEST(AccessErrno, LooksAtTheDeviceThatTheNameOpens) {
  EXPECT_EQ(AccessErrno("/nonexistent/tilmo"), 0);
  EXPECT_EQ(AccessErrno("tilmo-no-such-com-port"), 0);  // looked for in /dev
  EXPECT_EQ(AccessErrno("CV01"), 0);
}

TEST(ExitCodes, EachOutcomeHasItsOwnAndOnlySuccessIsZero) {
  const DownloadOutcome outcomes[] = {
      DownloadOutcome::Success,       DownloadOutcome::Ignored,      DownloadOutcome::NoFile,
      DownloadOutcome::FileTooLarge,  DownloadOutcome::NoConnection, DownloadOutcome::NoMonitor,
      DownloadOutcome::PrepareFailed, DownloadOutcome::UploadFailed, DownloadOutcome::StreamFailed};
  std::set<int> codes{kExitInternal, kExitUsage, kExitFileOpenError, kExitNoPortChosen};
  for (const DownloadOutcome outcome : outcomes) {
    const int code = ExitCodeFor(outcome);
    EXPECT_EQ(code == 0, outcome == DownloadOutcome::Success);
    EXPECT_TRUE(codes.insert(code).second) << code;
    // Every code is documented in the help.
    char row[8];
    std::snprintf(row, sizeof row, "%4d  ", code);
    EXPECT_NE(ExitCodeHelp().find(row), std::string::npos) << code;
  }
}

}  // namespace
}  // namespace tilmo::cli
