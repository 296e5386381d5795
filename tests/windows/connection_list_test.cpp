// SPDX-License-Identifier: GPL-2.0-or-later
// Which connections the Windows kinds list: COM ports of the serial-device map, sorted; emulator
// pipes of the pipe name space by the one name rule, in the system's order, after the ports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/channel_kind.h"
#include "channel/serial_io.h"
#include "channel/win32/pipe_kind.h"
#include "channel/win32/serial_kind.h"

namespace tilmo {
namespace {

// Checks how serial ports and emulator pipes become connection entries, mostly by building
// SerialKind and PipeKind from lambdas that stand in for the system's name and device queries, so
// the expected lists are fixed. Names() cuts entries down to their names for comparing order and
// filtering; details and kinds are checked separately. The last test joins both kinds in one
// ChannelKinds and also looks up a kind by name.
std::vector<std::string> Names(const std::vector<ConnectionEntry>& entries) {
  std::vector<std::string> names;
  for (const ConnectionEntry& entry : entries) names.push_back(entry.name);
  return names;
}

TEST(SerialPorts, TheMapsComPortsSortedAsTextWithoutRegardToCase) {
  std::vector<std::string> list;
  // Text order puts COM10 before COM2, because '1' sorts below '2'. The lower-case com5 is dropped
  // along with XCOM7 and CO.
  AppendComPorts({"COM2", "COM10", "com5", "XCOM7", "CO", "COM1"}, list, true);
  EXPECT_EQ(list, (std::vector<std::string>{"COM1", "COM10", "COM2"}));

  // Appended behind what the list holds; sorting is asked for each time.
  std::vector<std::string> kept{"COM9"};
  AppendComPorts({"COM3"}, kept, false);
  EXPECT_EQ(kept, (std::vector<std::string>{"COM9", "COM3"}));
}

TEST(SerialPorts, TheSystemsMapListsOnlyComPorts) {
  for (const ConnectionEntry& entry : SerialKind().List()) {
    EXPECT_TRUE(entry.name.starts_with("COM")) << entry.name;
  }
}

TEST(SerialPorts, EachPortWithTheDetailsOfTheDeviceRecordedUnderItsName) {
  int reads = 0;
  const SerialKind ports(
      [] {
        return std::vector<std::string>{"COM4", "COM3", "COM1"};
      },
      [&reads] {
        ++reads;
        PortDeviceRecord ftdi;
        // Matches the port COM3 although the case differs; the record for COM12 has no listed port
        // and so adds no entry.
        ftdi.port_name = "com3";
        // The hex numbers after VID_ and PID_ become 0403:6001, and the serial number loses its
        // last letter: A50285BIA gives A50285BI.
        ftdi.instance_id = "FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000";
        ftdi.service = "FTSER2K";
        PortDeviceRecord gone;
        gone.port_name = "COM12";
        gone.service = "usbser";
        return std::vector<PortDeviceRecord>{gone, ftdi};
      });
  const std::vector<ConnectionEntry> entries = ports.List();
  // One read of the records serves all three ports.
  EXPECT_EQ(reads, 1);
  ASSERT_EQ(Names(entries), (std::vector<std::string>{"COM1", "COM3", "COM4"}));
  EXPECT_EQ(entries[0].details, PortDetails{});
  EXPECT_EQ(entries[1].details, (PortDetails{"FTSER2K", "", "", "0403:6001", "A50285BI"}));
  EXPECT_EQ(entries[2].details, PortDetails{});
}

TEST(SerialPorts, NoPortsNoQuestionToTheDeviceManager) {
  int reads = 0;
  // LPT1 is filtered out first, which leaves no port to look up.
  const SerialKind ports([] { return std::vector<std::string>{"LPT1"}; },
                         [&reads] {
                           ++reads;
                           return std::vector<PortDeviceRecord>{};
                         });
  EXPECT_TRUE(ports.List().empty());
  EXPECT_EQ(reads, 0);
}

TEST(SerialPorts, ANameOpensItsDevicePath) {
  EXPECT_EQ(SerialDevicePath("COM3"), "\\\\.\\COM3");
  EXPECT_EQ(SerialDevicePath("COM10"), "\\\\.\\COM10");
}

TEST(EmulatorPipes, ListedByTheNameRuleInTheSystemsOrder) {
  const PipeKind pipes([] {
    // CV12 more passes because a space follows its digits, while CV1a fails on the letter there;
    // CV and CVab have no digit at all.
    return std::vector<std::string>{"CV01", "cv7",  "CV 3",  "CVx9",      "CV",
                                    "CV1a", "CVab", "ABC12", "CV12 more", "wkssvc"};
  });
  EXPECT_EQ(Names(pipes.List()),
            (std::vector<std::string>{"CV01", "cv7", "CV 3", "CVx9", "CV12 more"}));
  for (const ConnectionEntry& entry : pipes.List()) {
    EXPECT_EQ(entry.kind, ConnectionKind::Pipe);
    EXPECT_TRUE(entry.MayOpen());
  }
}

TEST(EmulatorPipes, ALineFeedOrControlSequenceInAPipeNameIsNeverListed) {
  // Printed as it is, the first name would show COM1 on a line of its own, and the second would
  // clear a terminal.
  const PipeKind pipes([] { return std::vector<std::string>{"CV01\nCOM1", "CV02\x1b[2J"}; });
  EXPECT_TRUE(pipes.List().empty());
}

TEST(ConnectionList, PortsComeBeforePipesWhateverTheirNames) {
  ChannelKinds kinds;
  kinds.push_back(std::make_unique<SerialKind>([] {
    return std::vector<std::string>{"COM4", "COM1"};
  }));
  kinds.push_back(std::make_unique<PipeKind>([] { return std::vector<std::string>{"CV01"}; }));
  EXPECT_EQ(Names(ListConnectionEntries(kinds)),
            (std::vector<std::string>{"COM1", "COM4", "CV01"}));
  // The lookup takes a bare name, without an entry from the list.
  EXPECT_EQ(KindFor(kinds, "COM4")->Kind(), ConnectionKind::Serial);
  EXPECT_EQ(KindFor(kinds, "CV01")->Kind(), ConnectionKind::Pipe);
}

}  // namespace
}  // namespace tilmo
