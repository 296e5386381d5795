// SPDX-License-Identifier: GPL-2.0-or-later
// The virtual calculator's XModem receiver fed arbitrary host bytes after the receive command
// (whose length is the input's first two bytes): no crash, no hang, at most one answer per
// byte taken, and never more data than the command asked for.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/closed_host_line.h"
#include "fuzz/fuzz_check.h"
#include "sim/xmodem_receiver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tilmo::sim;
  if (size < 2) return 0;
  const std::span<const std::uint8_t> input(data, size);
  const std::uint32_t length = static_cast<std::uint32_t>(input[0] << 8 | input[1]);
  const auto line_bytes = input.subspan(2);
  fuzz::ClosedHostLine line(line_bytes);
  FaultPlan faults({});
  std::vector<std::uint8_t> received;
  const ReceiveResult result = ReceiveXModem(line.Calculator(), faults, length, received);
  const std::size_t sent = line.Finish();
  // The first "C", then an ACK or NAK per block or EOT, or CAN CAN once.
  tilmo::fuzz::Require(sent <= 3 + line_bytes.size(), "the receiver sent " + std::to_string(sent) +
                                                          " bytes for " +
                                                          std::to_string(line_bytes.size()));
  if (result == ReceiveResult::Done) {
    tilmo::fuzz::Require(received.size() <= length, "more data than the receive command asked");
    tilmo::fuzz::Require(std::find(line_bytes.begin(), line_bytes.end(), 0x04) != line_bytes.end(),
                         "done without an EOT");
  }
  return 0;
}
