// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/connection_listing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "channel/channel_kind.h"
#include "channel/io_object.h"
#include "channel/linux/serial_kind.h"
#include "channel/posix/emulator_dir.h"
#include "channel/posix/pipe_kind.h"
#include "tests/channel/linux/fake_sysfs.h"
#include "tests/channel/linux/held_port.h"
#include "tests/channel/temp_dir.h"
#include "tests/cli/client_fixture.h"

namespace tilmo::cli {
namespace {

namespace fs = std::filesystem;
using namespace tilmo::test::sysfs;

// A system of three serial ports in a fake sysfs tree, one of them held by another program,
// and an empty emulator directory.
class ListOutput : public ::testing::Test {
 protected:
  // Builds the tree first and lists it last, so entries_ is a snapshot both tests only print from.
  // A fatal ASSERT in here makes gtest skip the test body, so no test compares output from a
  // half-built system.
  void SetUp() override {
    ASSERT_TRUE(port_.Held());
    const fs::path root = dir_.path();
    // The quotes in the product name must be escaped in JSON, and the escape byte must be kept
    // from the terminal; the two tests below check one each.
    AddUsbConverter(root, "FT232R \"USB\" UART\x1b[2J");
    AddDevice(root, "pnp0/00:01", "pnp", "serial");
    // The tty hangs from a serial-base child of the pnp device. The tests expect driver "serial",
    // the parent's, and not "ctrl", so the lookup has to climb past that child.
    AddLinkedTty(root, "ttyS0", AddDevice(root, "pnp0/00:01/00:01:0", "serial-base", "ctrl"));
    // The held port is a pseudo-terminal: the list names it by the folder it lives in.
    const fs::path held = port_.Path();
    // With no device behind it, this port has no details: the long list ends its line after the
    // kind, and JSON gives null for each detail.
    AddTty(root / "class" / "tty", held.filename().string(), true, nullptr);
    ASSERT_TRUE(MakeEmulatorDir((root / "emulators").string()));
    ChannelKinds kinds;
    // The second argument is the folder put before each tty name. All three ports share it, so
    // ttyS0 and ttyUSB0 are listed beside the pseudo-terminal although they exist in the fake tree
    // only.
    kinds.push_back(std::make_unique<SerialKind>((root / "class" / "tty").string(),
                                                 held.parent_path().string()));
    kinds.push_back(std::make_unique<PipeKind>((root / "emulators").string()));
    entries_ = ListConnectionEntries(kinds);
    // The empty emulator directory adds nothing, so the three entries are the serial ports.
    ASSERT_EQ(entries_.size(), 3u);
    dev_ = held.parent_path().string();
    holder_ = "portholder (pid " + std::to_string(port_.Pid()) + ")";
  }

  std::string Printed(ListFormat format) const {
    std::ostringstream out;
    PrintConnections(entries_, format, out);
    return out.str();
  }

  // Declared first, so it is set up before the other members and destroyed after them: the port
  // stays held for the whole test.
  tilmo::test::HeldPort port_{"portholder"};
  tilmo::test::TempDir dir_;
  std::vector<ConnectionEntry> entries_;
  std::string dev_, holder_;
};

TEST_F(ListOutput, LongShowsEachPortsDeviceAndWhyItMayNotBeOpened) {
  const std::string held = port_.Path();
  const std::string usb = dev_ + "/ttyUSB0";  // the longest name sets the column
  // Pads a name to the longest one plus two blanks. In /dev/pts, ttyUSB0 makes 16 characters, so
  // /dev/pts/5 (10) gets 8 blanks; an empty name gives the 18 blanks that indent the cause line. A
  // name longer than usb would wrap the unsigned subtraction.
  const auto column = [&usb](const std::string& name) {
    return name + std::string(usb.size() - name.size() + 2, ' ');
  };
  // The device's own string reaches the terminal as printable ASCII only.
  EXPECT_EQ(Printed(ListFormat::Long),
            column(held) + "serial port\n" +                                  //
                column("") + "held by another program: " + holder_ + "\n" +   //
                column(dev_ + "/ttyS0") + "serial port    driver serial\n" +  //
                column(usb) +
                "serial port    FT232R \"USB\" UART?[2J (FTDI), USB 0403:6001, serial number "
                "A10K3ZQ, driver ftdi_sio\n");
  // The plain list keeps to the names.
  EXPECT_EQ(Printed(ListFormat::Names), held + "\n" + dev_ + "/ttyS0\n" + dev_ + "/ttyUSB0\n");
}

TEST_F(ListOutput, JsonIsOneArrayWithEveryFieldEscaped) {
  const std::string held = port_.Path();
  EXPECT_EQ(Printed(ListFormat::Json),
            "[\n"
            "  {\"name\":\"" +
                held +
                "\",\"kind\":\"serial\",\"access\":\"held\",\"cause\":\"held by another "
                "program: " +
                holder_ + "\",\"holder\":\"" + holder_ +
                "\",\"driver\":null,\"manufacturer\":null,\"product\":null,\"usb_id\":null,"
                "\"serial_number\":null,\"by_id\":null},\n"
                "  {\"name\":\"" +
                dev_ + "/ttyS0" +
                "\",\"kind\":\"serial\",\"access\":\"ok\",\"cause\":null,\"holder\":null,"
                "\"driver\":\"serial\",\"manufacturer\":null,\"product\":null,\"usb_id\":null,"
                "\"serial_number\":null,\"by_id\":null},\n"
                "  {\"name\":\"" +
                dev_ + "/ttyUSB0" +
                "\",\"kind\":\"serial\",\"access\":\"ok\",\"cause\":null,\"holder\":null,"
                "\"driver\":\"ftdi_sio\",\"manufacturer\":\"FTDI\",\"product\":\"FT232R "
                "\\\"USB\\\" UART\\u001b[2J\",\"usb_id\":\"0403:6001\",\"serial_number\":"
                "\"A10K3ZQ\",\"by_id\":null}\n"
                "]\n");
}

// The name under /dev/serial/by-id, where one leads to the port, at the end of its details.
TEST(ListLong, ShowsThePortsByIdName) {
  // The values go in by position: driver, manufacturer, product, USB id, serial number. The long
  // list prints them in another order, product first and driver near the end.
  PortDetails details{"ftdi_sio", "FTDI", "FT232R USB UART", "0403:6001", "A10K3ZQ"};
  details.by_id = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3ZQ-if00-port0";
  std::ostringstream out, json;
  PrintConnections({{"/dev/ttyUSB0", ConnectionKind::Serial, {}, {}, details}}, ListFormat::Long,
                   out);
  EXPECT_EQ(out.str(),
            "/dev/ttyUSB0  serial port    FT232R USB UART (FTDI), USB 0403:6001, serial number "
            "A10K3ZQ, driver ftdi_sio, also "
            "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3ZQ-if00-port0\n");
  PrintConnections({{"/dev/ttyUSB0", ConnectionKind::Serial, {}, {}, details}}, ListFormat::Json,
                   json);
  // The closing brace in the searched text checks that by_id is the last field of the object.
  EXPECT_NE(json.str().find(
                "\"by_id\":\"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3ZQ-if00-port0\"}"),
            std::string::npos)
      << json.str();
}

TEST(ListJson, AnEmptyListAPortWithoutRightsAndAPipeLeftBehind) {
  std::ostringstream empty;
  // No entries give the brackets on one line, without the line break that follows "[" when there
  // are some.
  PrintConnections({}, ListFormat::Json, empty);
  EXPECT_EQ(empty.str(), "[]\n");

  std::ostringstream denied;
  // The error code alone selects the access word: permission_denied gives "no-rights",
  // connection_refused gives "left-behind", and an empty code gives "ok". The usable pipe stands
  // between the two failures to show that neither affects its neighbour.
  PrintConnections(
      {{"/dev/ttyACM0", ConnectionKind::Serial, std::make_error_code(std::errc::permission_denied)},
       {"CV01", ConnectionKind::Pipe, {}},
       {"CV02", ConnectionKind::Pipe, std::make_error_code(std::errc::connection_refused)}},
      ListFormat::Json, denied);
  EXPECT_NE(denied.str().find("\"access\":\"no-rights\",\"cause\":\"hint: you may not open "
                              "/dev/ttyACM0; serial ports usually belong to the group dialout."),
            std::string::npos)
      << denied.str();
  EXPECT_NE(denied.str().find("{\"name\":\"CV01\",\"kind\":\"pipe\",\"access\":\"ok\""),
            std::string::npos);
  EXPECT_NE(denied.str().find("{\"name\":\"CV02\",\"kind\":\"pipe\",\"access\":\"left-behind\","
                              "\"cause\":\"no emulator listens on it: left behind by one that "
                              "ended; start the emulator again\""),
            std::string::npos)
      << denied.str();
}

// The held column tells what the client's own open would meet: a flock lock, exclusive or
// shared, refuses the client's lock; a record lock, the process's or its open file's, stops
// nothing, and the port is listed as free. The holder's name is its own choice, control
// characters and all, and reaches the terminal escaped.
TEST(ListHeld, OnlyALockThatRefusesTheClientsOwnOpenIsHeld) {
  const struct {
    tilmo::test::PortLock lock;
    bool held;
  } cases[] = {
      {tilmo::test::PortLock::Flock, true},
      {tilmo::test::PortLock::SharedFlock, true},
      {tilmo::test::PortLock::Record, false},
      {tilmo::test::PortLock::OpenFileRecord, false},
  };
  for (const auto& c : cases) {
    const int kind = static_cast<int>(c.lock);
    // Made anew for each case, and kept until the end of the loop body, so the lock is still in
    // place when the port is opened below.
    tilmo::test::HeldPort port("hold\x1b[2J", c.lock);
    ASSERT_TRUE(port.Held()) << kind;
    tilmo::test::TempDir dir;
    const fs::path tty = fs::path(dir.path()) / "tty";
    const fs::path device = port.Path();
    AddTty(tty, device.filename().string(), true, nullptr);
    const SerialKind serial(tty.string(), device.parent_path().string());
    ChannelKinds kinds;
    // A second SerialKind over the same folders, because the list owns its kinds through
    // unique_ptr; the one above is kept for the open at the end.
    kinds.push_back(std::make_unique<SerialKind>(tty.string(), device.parent_path().string()));
    const std::vector<ConnectionEntry> entries = ListConnectionEntries(kinds);
    ASSERT_EQ(entries.size(), 1u);

    std::ostringstream long_list, json;
    PrintConnections(entries, ListFormat::Long, long_list);
    PrintConnections(entries, ListFormat::Json, json);
    const std::string pid = " (pid " + std::to_string(port.Pid()) + ")";
    const std::string name = port.Path();
    // A single entry sets its own column width, so the cause is indented by the name's length plus
    // two. A free port has no cause line at all.
    EXPECT_EQ(long_list.str(), c.held
                                   ? name + "  serial port\n" + std::string(name.size() + 2, ' ') +
                                         "held by another program: hold\\x1b[2J" + pid + "\n"
                                   : name + "  serial port\n")
        << kind;
    const std::string held_json =
        "\"access\":\"held\",\"cause\":\"held by another program: "
        "hold\\u001b[2J" +
        pid + "\",\"holder\":\"hold\\u001b[2J" + pid + "\"";
    const std::string free_json = "\"access\":\"ok\",\"cause\":null,\"holder\":null";
    EXPECT_NE(json.str().find(c.held ? held_json : free_json), std::string::npos) << kind << "\n"
                                                                                  << json.str();
    // The client's own open agrees with the list.
    const std::unique_ptr<TIOObject> io = serial.Open(name).io;
    // A null object and one that is not open both count as refused, so the check doesn't depend on
    // how the open reports failure.
    EXPECT_EQ(io && io->IsOpen(), !c.held) << kind;
  }
}

// A name with control characters, from the system or the user, is listed escaped; JSON gives
// it by JSON's own rules.
TEST(ListOutputEscapes, ControlCharactersInANameAreShownEscaped) {
  // The second name holds a line feed, which unescaped would split its row in two, then DEL and a
  // byte outside ASCII.
  const std::vector<ConnectionEntry> entries = {
      {"CV\x1b]0;x\x07", ConnectionKind::Pipe, {}},
      {"/dev/tty\n\x7f\xff", ConnectionKind::Serial, {}},
  };
  const auto printed = [&entries](ListFormat format) {
    std::ostringstream out;
    PrintConnections(entries, format, out);
    return out.str();
  };
  EXPECT_EQ(printed(ListFormat::Names), "CV\\x1b]0;x\\x07\n/dev/tty\\x0a\\x7f\\xff\n");
  // Columns are measured on the escaped text. The names show as 14 and 20 characters, so the first
  // gets 8 blanks; their raw lengths, 8 and 11, would have given 5.
  EXPECT_EQ(printed(ListFormat::Long),
            "CV\\x1b]0;x\\x07        emulator pipe\n"
            "/dev/tty\\x0a\\x7f\\xff  serial port\n");
  const std::string json = printed(ListFormat::Json);
  EXPECT_NE(json.find("{\"name\":\"CV\\u001b]0;x\\u0007\",\"kind\":\"pipe\""), std::string::npos)
      << json;
  EXPECT_NE(json.find("{\"name\":\"/dev/tty\\n\\u007f\\u00ff\",\"kind\":\"serial\""),
            std::string::npos)
      << json;
}

// The client's own list command, on this system: its options, and an array whatever is there.
TEST(ListCommand, TheClientsListTakesLongOrJson) {
  const test::Result json = test::RunCli({"list", "--json"});
  EXPECT_EQ(json.code, 0) << json.err;
  EXPECT_EQ(json.out.front(), '[');
  // These two characters end both an empty array and a filled one, so the test passes whatever
  // ports the machine has.
  EXPECT_EQ(json.out.substr(json.out.size() - 2), "]\n");
  EXPECT_EQ(test::RunCli({"list", "--long"}).code, 0);
  const test::Result both = test::RunCli({"list", "--long", "--json"});
  // The exact status is left open here; the message is what shows that the two options were
  // refused together.
  EXPECT_NE(both.code, 0);
  EXPECT_NE(both.err.find("excludes"), std::string::npos) << both.err;
}

}  // namespace
}  // namespace tilmo::cli
