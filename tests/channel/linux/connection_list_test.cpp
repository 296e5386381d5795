// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "channel/channel_kind.h"
#include "channel/linux/port_holder.h"
#include "channel/linux/serial_kind.h"
#include "channel/port_sharers.h"
#include "channel/posix/emulator_dir.h"
#include "channel/posix/listening_sockets.h"
#include "channel/posix/pipe_kind.h"
#include "tests/channel/linux/fake_sysfs.h"
#include "tests/channel/linux/held_port.h"
#include "tests/channel/socket_file.h"
#include "tests/channel/temp_dir.h"

namespace tilmo {
namespace {

namespace fs = std::filesystem;
using namespace test::sysfs;

TEST(ListComPorts, ListsPortsWithADriverSortedAsText) {
  test::TempDir dir;
  const fs::path root = dir.path();
  AddTty(root, "ttyS2", true, "4");
  AddTty(root, "ttyS10", true, "4");
  AddTty(root, "ttyS1", true, "0");  // registered, but no UART was found
  AddTty(root, "ttyUSB0", true, nullptr);
  AddTty(root, "ttyACM0", true, nullptr);
  AddTty(root, "tty3", false, nullptr);  // a virtual terminal
  AddTty(root, "ptmx", false, nullptr);
  AddTty(root, "ttyUSB9\nfake-line", true, nullptr);

  std::vector<std::string> list{"/dev/ttyz"};  // appended to, not cleared
  ListComPortsIn(root.string(), "/dev", list, true);
  EXPECT_EQ(list, (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyS10", "/dev/ttyS2",
                                            "/dev/ttyUSB0", "/dev/ttyz"}));

  std::vector<std::string> missing;
  ListComPortsIn((root / "nothing").string(), "/dev", missing, true);
  EXPECT_TRUE(missing.empty());
}

TEST(ListConnections, SerialPortsComeWithWhatSysfsTellsAboutTheirDevice) {
  test::TempDir dir;
  const fs::path root = dir.path();
  // A USB converter: the port below the interface, below the USB device with its identity.
  AddUsbConverter(root, "FT232R USB UART");
  // A CDC ACM board without a manufacturer string or serial number: the interface is the port.
  AddUsbIdentity(AddDevice(root, "usb1/1-2", "usb", "usb"), "2e8a", "000a", nullptr, "Pico",
                 nullptr);
  AddLinkedTty(root, "ttyACM0", AddDevice(root, "usb1/1-2/1-2:1.0", "usb", "cdc_acm"));
  // A UART: the serial core's port and controller stand between it and its driver.
  AddDevice(root, "pnp0/00:01", "pnp", "serial");
  AddDevice(root, "pnp0/00:01/00:01:0", "serial-base", "ctrl");
  AddLinkedTty(root, "ttyS0",
               AddDevice(root, "pnp0/00:01/00:01:0/00:01:0.0", "serial-base", "port"));
  WriteLine(root / "class" / "tty" / "ttyS0" / "type", "4");

  const SerialKind kind((root / "class" / "tty").string(), "/nonexistent");
  const std::vector<ConnectionEntry> list = kind.List();
  ASSERT_EQ(list.size(), 3u);
  const struct {
    std::string name;
    PortDetails details;
  } expected[] = {
      {"/nonexistent/ttyACM0", {"cdc_acm", "", "Pico", "2e8a:000a", ""}},
      {"/nonexistent/ttyS0", {"serial", "", "", "", ""}},
      {"/nonexistent/ttyUSB0", {"ftdi_sio", "FTDI", "FT232R USB UART", "0403:6001", "A10K3ZQ"}},
  };
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].name, expected[i].name);
    EXPECT_EQ(list[i].details, expected[i].details) << list[i].name;
    EXPECT_TRUE(list[i].MayOpen()) << list[i].name;
  }
}

// udev's stable names: the link in /dev/serial/by-id that leads to the port, relative or
// absolute; a port that none leads to has none.
TEST(ListConnections, SerialPortsComeWithTheirByIdName) {
  test::TempDir dir;
  const fs::path root = dir.path();
  AddUsbConverter(root, "FT232R USB UART");
  AddUsbIdentity(AddDevice(root, "usb1/1-2", "usb", "usb"), "2e8a", "000a", nullptr, "Pico",
                 nullptr);
  AddLinkedTty(root, "ttyACM0", AddDevice(root, "usb1/1-2/1-2:1.0", "usb", "cdc_acm"));
  AddDevice(root, "pnp0/00:01", "pnp", "serial");
  AddLinkedTty(root, "ttyS0", AddDevice(root, "pnp0/00:01/00:01:0", "serial-base", "ctrl"));
  const fs::path dev = root / "dev";
  const fs::path by_id = dev / "serial" / "by-id";
  fs::create_directories(by_id);
  for (const char* name : {"ttyUSB0", "ttyACM0", "ttyS0", "ttyUSB9"}) std::ofstream(dev / name);
  fs::create_symlink("../../ttyUSB0", by_id / "usb-FTDI_FT232R_USB_UART_A10K3ZQ-if00-port0");
  fs::create_symlink(dev / "ttyACM0", by_id / "usb-Raspberry_Pi_Pico_E6614-if00");
  fs::create_symlink("../../ttyUSB9", by_id / "usb-another-adapter-if00-port0");
  std::ofstream(by_id / "not-a-link");

  const SerialKind kind((root / "class" / "tty").string(), dev.string());
  const std::vector<ConnectionEntry> list = kind.List();
  ASSERT_EQ(list.size(), 3u);
  const std::pair<fs::path, std::string> expected[] = {
      {dev / "ttyACM0", (by_id / "usb-Raspberry_Pi_Pico_E6614-if00").string()},
      {dev / "ttyS0", ""},
      {dev / "ttyUSB0", (by_id / "usb-FTDI_FT232R_USB_UART_A10K3ZQ-if00-port0").string()},
  };
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].name, expected[i].first.string());
    EXPECT_EQ(list[i].details.by_id, expected[i].second) << list[i].name;
  }
}

// A port that another program holds is listed with that program, found without opening it
// (an open raises the modem lines, which resets many boards); once let go it is free again.
TEST(ListConnections, APortThatAnotherProgramHoldsIsListedWithThatProgram) {
  test::HeldPort port("portholder");
  ASSERT_TRUE(port.Held()) << port.Path();
  test::TempDir dir;
  const fs::path tty = fs::path(dir.path()) / "tty";
  const fs::path device = fs::path(port.Path());
  AddTty(tty, device.filename().string(), true, nullptr);
  const SerialKind kind(tty.string(), device.parent_path().string());

  std::vector<ConnectionEntry> list = kind.List();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, port.Path());
  EXPECT_EQ(list[0].access, std::errc::device_or_resource_busy);
  const std::string holder = "portholder (pid " + std::to_string(port.Pid()) + ")";
  EXPECT_EQ(list[0].holder, holder);
  const ConnectionObstacle obstacle = kind.Obstacle(port.Path());
  EXPECT_EQ(obstacle.what, ConnectionObstacle::What::Held);
  EXPECT_EQ(obstacle.holder, holder);

  port.Release();
  list = kind.List();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0].MayOpen()) << list[0].access.message();
  EXPECT_EQ(list[0].holder, "");
  EXPECT_EQ(kind.Obstacle(port.Path()).what, ConnectionObstacle::What::Unknown);
}

// Of the lock table, only a held flock lock on the device counts: record locks stop no channel
// from taking its own lock, and a process waiting for a lock holds nothing.
TEST(LockedPortHold, OnlyAFlockLockOnTheDeviceIsAHold) {
  test::TempDir dir;
  const std::string device = dir.path() + "/ttyUSB0";
  std::ofstream(device).put('x');
  struct stat st {};
  ASSERT_EQ(::stat(device.c_str(), &st), 0);
  char file[64];
  std::snprintf(file, sizeof file, "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long>(st.st_ino));
  const std::string f = file;
  // Process numbers above any the kernel gives, so that none has a name.
  const std::string table = dir.path() + "/locks";
  std::ofstream(table) << "1: POSIX  ADVISORY  WRITE 4194401 " + f + " 0 EOF\n"
                       << "2: OFDLCK ADVISORY  READ  -1 " + f + " 0 EOF\n"
                       << "3: FLOCK  ADVISORY  WRITE 4194403 00:00:1 0 EOF\n"
                       << "3: -> FLOCK  ADVISORY  WRITE 4194404 " + f + " 0 EOF\n";
  EXPECT_FALSE(LockedPortHold(device, table));
  std::ofstream(table, std::ios::app) << "4: FLOCK  ADVISORY  READ  4194405 " + f + " 0 EOF\n";
  const std::optional<PortHold> hold = LockedPortHold(device, table);
  ASSERT_TRUE(hold);
  EXPECT_EQ(hold->holder, "pid 4194405");
}

// The serial kind of a tty class directory and the pipe kind of an emulator directory, in the
// system's order.
ChannelKinds KindsIn(const fs::path& tty, const fs::path& dev, const fs::path& emulators) {
  ChannelKinds kinds;
  kinds.push_back(std::make_unique<SerialKind>(tty.string(), dev.string()));
  kinds.push_back(std::make_unique<PipeKind>(emulators.string()));
  return kinds;
}

TEST(ListConnections, SerialPortsFirstThenTheEmulatorSocketsThatPassTheRule) {
  test::TempDir dir;
  const fs::path tty = fs::path(dir.path()) / "tty";
  AddTty(tty, "ttyUSB0", true, nullptr);
  const fs::path emulators = fs::path(dir.path()) / "emulators";
  ASSERT_TRUE(MakeEmulatorDir(emulators.string()));
  std::vector<std::unique_ptr<test::ListeningSocket>> emulators_running;
  for (const char* name : {"CV10", "CV01", "CV2", "AB12", "cv 3"}) {
    emulators_running.push_back(
        std::make_unique<test::ListeningSocket>((emulators / name).string()));
    ASSERT_TRUE(emulators_running.back()->Ok()) << name;
  }
  std::ofstream(emulators / "CV02");  // a plain file is no emulator
  ASSERT_TRUE(test::MakeSocket(
      (emulators / "CV12\nfake-line").string()));  // would forge a line of the listing
  // A link to a real socket elsewhere is not a socket of the directory.
  ASSERT_TRUE(test::MakeSocket((fs::path(dir.path()) / "elsewhere").string()));
  fs::create_symlink(fs::path(dir.path()) / "elsewhere", emulators / "CV03");

  const ChannelKinds kinds = KindsIn(tty, "/dev", emulators);
  auto list = ListConnectionEntries(kinds);
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0], (ConnectionEntry{"/dev/ttyUSB0", ConnectionKind::Serial, {}}));
  // The pipes in the order of their numbers, whatever order the directory keeps.
  EXPECT_EQ(list[1], (ConnectionEntry{"CV01", ConnectionKind::Pipe, {}}));
  EXPECT_EQ(list[2], (ConnectionEntry{"CV2", ConnectionKind::Pipe, {}}));
  EXPECT_EQ(list[3], (ConnectionEntry{"cv 3", ConnectionKind::Pipe, {}}));
  EXPECT_EQ(list[4], (ConnectionEntry{"CV10", ConnectionKind::Pipe, {}}));
  // Each listed name belongs to the kind that listed it.
  for (const ConnectionEntry& entry : list)
    EXPECT_EQ(KindFor(kinds, entry.name)->Kind(), entry.kind);

  // A directory that others may write to could hold anyone's socket: it lists nothing.
  ::chmod(emulators.c_str(), 0755);
  EXPECT_EQ(ListConnectionEntries(kinds),
            (std::vector<ConnectionEntry>{{"/dev/ttyUSB0", ConnectionKind::Serial, {}}}));
}

// A socket whose emulator ended without taking it away is listed as such, and only where the
// system says which sockets listen; one that listens again is listed as usable.
TEST(ListConnections, APipeThatNothingListensOnIsListedAsLeftBehind) {
  test::TempDir dir;
  const fs::path emulators = fs::path(dir.path()) / "emulators";
  ASSERT_TRUE(MakeEmulatorDir(emulators.string()));
  auto running = std::make_unique<test::ListeningSocket>((emulators / "CV01").string());
  ASSERT_TRUE(running->Ok());
  ASSERT_TRUE(test::MakeSocket((emulators / "CV02").string()));
  const PipeKind kind(emulators.string());
  const bool told = ListeningSocketFiles().has_value();
  const std::error_code refused = std::make_error_code(std::errc::connection_refused);
  auto list = kind.List();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], (ConnectionEntry{"CV01", ConnectionKind::Pipe, {}}));
  EXPECT_EQ(list[1],
            (ConnectionEntry{"CV02", ConnectionKind::Pipe, told ? refused : std::error_code{}}));
  if (!told) GTEST_SKIP() << "this system does not say which sockets listen";
  EXPECT_TRUE(list[1].LeftBehind());

  running.reset();  // the emulator ends and leaves its socket behind
  list = kind.List();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(list[0].LeftBehind());
  // A new emulator on the same name: the old socket goes, the new one listens.
  fs::remove(emulators / "CV01");
  running = std::make_unique<test::ListeningSocket>((emulators / "CV01").string());
  ASSERT_TRUE(running->Ok());
  EXPECT_EQ(kind.List()[0], (ConnectionEntry{"CV01", ConnectionKind::Pipe, {}}));
}

// What the serial list says about a device that the user has no rights on. Root has every
// right, so as root the listing runs in a child that has given them up.
std::vector<ConnectionEntry> ListedAsAUser(const SerialKind& kind) {
  if (::geteuid() != 0) return kind.List();
  int result[2];
  if (::pipe(result) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(result[0]);
    constexpr uid_t kNobody = 65534;
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(1);
    const auto entries = kind.List();
    const int error = entries.size() == 1 ? entries[0].access.value() : -1;
    const bool written = ::write(result[1], &error, sizeof error) == sizeof error;
    ::_exit(written ? 0 : 1);
  }
  ::close(result[1]);
  int error = -1;
  const bool read = ::read(result[0], &error, sizeof error) == sizeof error;
  ::close(result[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!read || error < 0) return {};
  return {{"", ConnectionKind::Serial, {error, std::system_category()}}};
}

TEST(ListConnections, ASerialDeviceWithoutRightsIsListedWithTheReason) {
  test::TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  const fs::path tty = fs::path(dir.path()) / "tty";
  AddTty(tty, "ttyUSB0", true, nullptr);
  const fs::path dev = fs::path(dir.path()) / "dev";
  fs::create_directories(dev);
  std::ofstream(dev / "ttyUSB0");
  ::chmod((dev / "ttyUSB0").c_str(), 0);
  const SerialKind kind(tty.string(), dev.string());

  const auto entries = ListedAsAUser(kind);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_FALSE(entries[0].MayOpen());
  EXPECT_EQ(entries[0].access, std::errc::permission_denied);
  // Nothing stands in the way of a device the user may open, nor of one that is missing (the
  // open reports that).
  ::chmod((dev / "ttyUSB0").c_str(), 0666);
  EXPECT_EQ(
      kind.List(),
      (std::vector<ConnectionEntry>{{(dev / "ttyUSB0").string(), ConnectionKind::Serial, {}}}));
  EXPECT_FALSE(kind.Access((dev / "ttyUSB1").string()));
}

// A port another program merely has open, with no lock to keep a channel out: who, by name;
// nobody for a port nobody else has open, or for a pipe's name.
TEST(OtherOpenerOf, NamesAProgramThatHasThePortOpenWithoutALock) {
  test::HeldPort open("minicom", test::PortLock::None);
  ASSERT_TRUE(open.Held());
  EXPECT_EQ(OtherOpenerOf(open.Path()), "minicom (pid " + std::to_string(open.Pid()) + ")");
  open.Release();
  EXPECT_EQ(OtherOpenerOf(open.Path()), "");
  EXPECT_EQ(OtherOpenerOf("CV01"), "");
}

}  // namespace
}  // namespace tilmo
