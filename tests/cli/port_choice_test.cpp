// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/port_choice.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include "tests/channel/temp_dir.h"
#endif

namespace tilmo::cli {
namespace {

// The named port; else TILMO_PORT; else the one port that can be a calculator's, whatever
// built-in ports stand beside it, and why it was taken.
TEST(ChoosePort, TakesTheNamedTheSetOrTheOnlyCalculatorConnection) {
  ConnectionEntry uart{"/dev/ttyS0", ConnectionKind::Serial, {}};
  ConnectionEntry adapter{"/dev/ttyUSB0", ConnectionKind::Serial, {}};
  // The USB id is what sets this adapter apart from the built-in port, as both are of the Serial
  // kind. It has to be filled in before the lists below are made, because they hold copies.
  adapter.details.usb_id = "0403:6001";
  const ConnectionEntry pipe{"CV01", ConnectionKind::Pipe, {}};
  // An emulator ended without taking its socket away: nothing listens on it.
  const ConnectionEntry dead{"CV02", ConnectionKind::Pipe,
                             std::make_error_code(std::errc::connection_refused)};
  // The order within these lists is deliberate: the built-in port comes first in "two", yet the
  // refusal is expected to name it last, after the ports more likely to be a calculator's.
  const std::vector<ConnectionEntry> none, one{pipe}, beside_uarts{uart, adapter},
      two{uart, adapter, pipe}, uart_only{uart}, beside_dead{pipe, dead}, dead_only{dead},
      several_and_dead{adapter, pipe, dead};
  // An empty name means that a refusal is expected, and the last field then holds its text;
  // otherwise it holds the reason for the choice. A port named by the user needs no reason, is
  // taken even if it is not listed or nothing listens on it, and wins over the environment.
  const struct {
    const char* what;
    std::optional<std::string> requested;
    std::string environment;
    std::vector<ConnectionEntry> listed;
    std::optional<std::string> name;
    std::string reason_or_refusal;
  } cases[] = {
      {"named", "/dev/ttyACM0", "CV09", two, "/dev/ttyACM0", ""},
      {"named, none listed", "CV07", "", none, "CV07", ""},
      {"set", std::nullopt, "CV09", two, "CV09", "from TILMO_PORT"},
      {"the only one", std::nullopt, "", one, "CV01", "the only connection listed"},
      {"beside built-in ports", std::nullopt, "", beside_uarts, "/dev/ttyUSB0",
       "the only USB serial adapter or emulator pipe listed"},
      {"a built-in port alone", std::nullopt, "", uart_only, "/dev/ttyS0",
       "the only connection listed"},
      {"none", std::nullopt, "", none, std::nullopt,
       "no connection found: plug in the calculator's serial adapter or start an emulator, or "
       "name one with --port"},
      {"several", std::nullopt, "", two, std::nullopt,
       "several connections found; choose one with --port (or set TILMO_PORT):\n  "
       "/dev/ttyUSB0\n  CV01\n  /dev/ttyS0 (built in)"},
      {"beside a pipe left behind", std::nullopt, "", beside_dead, "CV01",
       "the only connection listed; nothing listens on CV02"},
      {"only a pipe left behind", std::nullopt, "", dead_only, std::nullopt,
       "no connection found: nothing listens on CV02 (left behind by an emulator that ended); "
       "start the emulator or plug in the calculator's serial adapter, or name one with --port"},
      {"several beside a pipe left behind", std::nullopt, "", several_and_dead, std::nullopt,
       "several connections found; choose one with --port (or set TILMO_PORT):\n  "
       "/dev/ttyUSB0\n  CV01\n  CV02 (nothing listens on it)"},
      {"named, left behind", "CV02", "", dead_only, "CV02", ""},
  };
  for (const auto& c : cases) {
    const PortChoice choice = ChoosePort(c.requested, c.environment, c.listed);
    EXPECT_EQ(choice.name, c.name) << c.what;
    // Only the text that belongs to the expected result is compared: the reason when a port was
    // chosen, the refusal when none was.
    EXPECT_EQ(c.name ? choice.reason : choice.refusal, c.reason_or_refusal) << c.what;
  }
}

TEST(PermissionHint, OnlyForASerialPortWeMayNotOpen) {
  // Both the error and the name decide. A missing device gets no hint, and neither does an
  // emulator pipe, even when access to it is denied.
  const struct {
    const char* name;
    std::errc access;
    bool hint;
  } cases[] = {
      {"/dev/ttyUSB0", std::errc::permission_denied, true},
      {"COM3", std::errc::operation_not_permitted, true},
      {"/dev/ttyUSB0", std::errc::no_such_file_or_directory, false},
      {"/dev/ttyUSB0", std::errc{}, false},
      {"CV01", std::errc::permission_denied, false},
      // Listed as an emulator pipe, so opened as one: no device rights to give.
      {"CV01-compat", std::errc::permission_denied, false},
  };
  for (const auto& c : cases) {
    // The zero value stands for no error and becomes a default error code.
    const std::error_code access =
        c.access == std::errc{} ? std::error_code{} : std::make_error_code(c.access);
    // No owner is passed, so the hint falls back on the usual group, dialout, and finding that
    // word is enough to tell that a hint was given.
    EXPECT_EQ(PermissionHint(c.name, access).find("dialout") != std::string::npos, c.hint)
        << c.name << " " << access.message();
  }
}

// What gives access follows the device's real owner and group.
TEST(PermissionHint, NamesWhatGivesAccessToThisDevice) {
  const auto denied = std::make_error_code(std::errc::permission_denied);
  // Modes are octal. With 0660 the group may read and write, so joining it helps, unless the group
  // is root; with 0600 the group has no rights and joining would change nothing. Both of those
  // cases call for a udev rule instead. Without a known owner the advice is worded as what is
  // usual.
  const struct {
    std::optional<platform::DeviceOwner> owner;
    const char* hint;
  } cases[] = {
      {platform::DeviceOwner{"root", "dialout", 0660},
       "hint: you may not open /dev/ttyUSB0; it belongs to the group dialout (mode 0660). Add "
       "yourself to it with \"sudo usermod -aG dialout $USER\", then log in again."},
      {platform::DeviceOwner{"root", "uucp", 0660},
       "hint: you may not open /dev/ttyUSB0; it belongs to the group uucp (mode 0660). Add "
       "yourself to it with \"sudo usermod -aG uucp $USER\", then log in again."},
      {platform::DeviceOwner{"root", "dialout", 0600},
       "hint: you may not open /dev/ttyUSB0; it belongs to user root and group dialout (mode "
       "0600), and no group you could join may open it. A udev rule that gives it a group with "
       "read and write rights (GROUP=\"dialout\", MODE=\"0660\") gives access: ask the "
       "administrator."},
      {platform::DeviceOwner{"root", "root", 0660},
       "hint: you may not open /dev/ttyUSB0; it belongs to user root and group root (mode 0660), "
       "and no group you could join may open it. A udev rule that gives it a group with read "
       "and write rights (GROUP=\"dialout\", MODE=\"0660\") gives access: ask the "
       "administrator."},
      {std::nullopt,
       "hint: you may not open /dev/ttyUSB0; serial ports usually belong to the group dialout. "
       "Add yourself to it with \"sudo usermod -aG dialout $USER\", then log in again."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PermissionHint("/dev/ttyUSB0", denied, c.owner), c.hint);
    // Without an error there is nothing to explain, whoever owns the device.
    EXPECT_EQ(PermissionHint("/dev/ttyUSB0", {}, c.owner), "");
  }
}

#ifndef _WIN32
// A pseudo-terminal for the test's length: a serial device that needs no hardware.
class Pty {
 public:
  // If a step fails, the path stays empty, which the test checks before using it. O_NOCTTY keeps
  // the terminal from becoming the controlling one of the test process.
  Pty() {
    controller_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (controller_ >= 0 && ::grantpt(controller_) == 0 && ::unlockpt(controller_) == 0) {
      // The name is copied at once because ptsname may return a static buffer that the next call
      // overwrites, and the test opens two of these.
      path_ = ::ptsname(controller_);
    }
  }
  ~Pty() {
    // Closing the controlling side takes the device away, so the object must live for as long as
    // its path is used.
    if (controller_ >= 0) ::close(controller_);
  }
  // A copy would close the same descriptor a second time.
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  const std::string& path() const { return path_; }

 private:
  int controller_ = -1;
  std::string path_;
};
#endif

// The same port under two spellings is named twice; names behind which the system finds no
// port are told apart by their spelling, as the channel would open them.
TEST(RepeatedPort, TwoSpellingsOfOnePortAreOnePort) {
  struct Case {
    // The result is the later spelling of the pair, as it was given, not the first one or a
    // resolved path.
    std::vector<std::string> ports;
    std::optional<std::string> repeated;
  };
  std::vector<Case> cases = {
      {{"CV01", "CV02"}, std::nullopt},
      {{"CV01", "CV02", "CV01"}, "CV01"},
      {{"/nonexistent/ttyA", "/nonexistent/ttyB"}, std::nullopt},
      {{"/nonexistent/ttyA", "/nonexistent/ttyA"}, "/nonexistent/ttyA"},
  };
#ifdef _WIN32
  // Windows does not heed letter case in a port's or a pipe's name.
  cases.push_back({{"COM9", "com9"}, "com9"});
  cases.push_back({{"COM9", "\\\\.\\com9"}, "\\\\.\\com9"});
  // COM9 is the beginning of COM90 but not the same port, so names have to match as a whole.
  cases.push_back({{"COM9", "COM10", "COM90"}, std::nullopt});
  cases.push_back({{"CV01", "cv01"}, "cv01"});
#else
  // Two terminals are needed: one to be reached by several spellings, the other to show that
  // different devices are not taken for one.
  const Pty first, second;
  ASSERT_FALSE(first.path().empty());
  ASSERT_FALSE(second.path().empty());
  const std::string& device = first.path();  // /dev/pts/N
  const tilmo::test::TempDir dir;
  const std::string link = dir.path() + "/calculator";
  ASSERT_EQ(::symlink(device.c_str(), link.c_str()), 0);
  // For /dev/pts/7 this is "7", from which the spellings below with a detour and a doubled slash
  // are put together.
  const std::string number = device.substr(device.rfind('/') + 1);
  // The link and the device differ as text, so they can match only once the link is followed to
  // what it points at.
  cases.push_back({{device, link}, link});
  cases.push_back({{link, "/dev/pts/../pts/" + number}, "/dev/pts/../pts/" + number});
  cases.push_back({{"/dev//pts/" + number, device}, device});
  cases.push_back({{device, second.path()}, std::nullopt});
  // Nothing in /dev behind either: the channel would open /dev/COM3 for both.
  cases.push_back({{"/dev/COM3", "COM3"}, "COM3"});
  // An emulator's socket is a file, whose name heeds case.
  cases.push_back({{"CV01", "cv01"}, std::nullopt});
#endif
  for (const Case& c : cases) {
    // The ports are joined into one text only so that a failure shows which list it came from.
    std::string given;
    for (const std::string& port : c.ports) given += port + " ";
    EXPECT_EQ(RepeatedPort(c.ports), c.repeated) << given;
  }
}

}  // namespace
}  // namespace tilmo::cli
