// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/port_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tilmo::cli {
namespace {

// Checks two choices over a shared set of connection entries: which of them may be a calculator,
// and which of them a match text selects. The entries differ in kind, driver name, vendor:product
// text and serial number, and each test runs a table of cases against them.
ConnectionEntry Serial(const char* name, PortDetails details) {
  return {name, ConnectionKind::Serial, {}, {}, std::move(details)};
}

const ConnectionEntry kFtdi =
    Serial("/dev/ttyUSB0", {"ftdi_sio", "FTDI", "FT232R USB UART", "0403:6001", "A10K3ZQ"});
const ConnectionEntry kAcm = Serial("/dev/ttyACM0", {"cdc_acm", "", "", "2E8A:000A", "E6614"});
// An adapter whose USB device sysfs did not show: its driver tells.
const ConnectionEntry kBareAdapter = Serial("/dev/ttyUSB1", {"cp210x", "", "", "", ""});
const ConnectionEntry kUart = Serial("/dev/ttyS0", {"serial8250", "", "", "", ""});
// Even the driver name is empty here, so nothing speaks for a USB adapter and the expected answer
// is no.
const ConnectionEntry kNoDevice = Serial("/dev/ttyS4", {});
const ConnectionEntry kPipe = {"CV01", ConnectionKind::Pipe, {}};

TEST(MayBeCalculator, UsbAdaptersAndEmulatorPipesButNoBuiltInUart) {
  const struct {
    const ConnectionEntry& entry;
    bool taken;
  } cases[] = {
      {kFtdi, true}, {kAcm, true},   {kBareAdapter, true},
      {kPipe, true}, {kUart, false}, {kNoDevice, false},
  };
  for (const auto& c : cases) EXPECT_EQ(MayBeCalculator(c.entry), c.taken) << c.entry.name;
}

TEST(MatchesPort, VendorAndProductInAnyCaseOrTheSerialNumber) {
  const struct {
    const char* match;
    std::vector<std::string> names;
  } cases[] = {
      {"0403:6001", {"/dev/ttyUSB0"}},
      {"2e8a:000a", {"/dev/ttyACM0"}},  // hex in either case
      {"A10K3ZQ", {"/dev/ttyUSB0"}},
      {"a10k3zq", {}},  // a serial number is the device's own text
      {"0403", {}},     // the whole vendor:product, not a part
      {"1234:5678", {}},
      {"", {"/dev/ttyUSB0", "/dev/ttyACM0", "/dev/ttyUSB1", "/dev/ttyS0", "CV01"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    // The empty match must return all five entries, kUart included, so Matching does not apply the
    // MayBeCalculator choice by itself.
    for (const ConnectionEntry& entry :
         Matching({kFtdi, kAcm, kBareAdapter, kUart, kPipe}, c.match)) {
      names.push_back(entry.name);
    }
    // Vectors compare in order, so the selected entries must keep the order they were passed in.
    EXPECT_EQ(names, c.names) << c.match;
  }
}

}  // namespace
}  // namespace tilmo::cli
