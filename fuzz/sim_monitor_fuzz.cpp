// SPDX-License-Identifier: GPL-2.0-or-later
// The virtual calculator's boot monitor (and the XModem receiver behind its receive command)
// fed arbitrary host bytes: no crash, no hang, output bounded by the input, and silence until
// the host has sent the mode command.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/closed_host_line.h"
#include "fuzz/fuzz_check.h"
#include "sim/boot_monitor.h"
#include "sim/chip.h"

namespace {

// The longest answer to one command: a read gives at most 64 KiB; "N#" two bytes; the XModem
// receiver at most two bytes per byte it takes, and its first "C".
std::size_t AnswerBound(std::span<const std::uint8_t> input) {
  const auto commands = static_cast<std::size_t>(std::count(input.begin(), input.end(), '#'));
  return 0x10000 * commands + 2 * input.size() + 2;
}

// Whether "N#" occurs once the auto-baud bytes are left out: without it the monitor executes
// nothing.
bool HasModeCommand(std::span<const std::uint8_t> input) {
  std::uint8_t last = 0;
  for (const std::uint8_t byte : input) {
    if (byte == 0x80) continue;
    if (last == 'N' && byte == '#') return true;
    last = byte;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tilmo::sim;
  const std::span<const std::uint8_t> input(data, size);
  fuzz::ClosedHostLine line(input);
  std::vector<std::uint8_t> flash(kDefaultFlashPages * kFlashPageSize, 0xFF);
  std::uint32_t nvm_bits = 0;
  FaultPlan faults({});
  Summary summary;
  Chip chip(flash, nvm_bits, line.Calculator(), summary, SimClock::duration{});
  // No core runs here: after a go command the next monitor takes the rest of the line, as after
  // code that returned to the monitor.
  for (;;) {
    BootMonitor monitor(line.Calculator(), chip, faults, summary);
    if (!monitor.Run()) break;
  }
  const std::size_t sent = line.Finish();
  tilmo::fuzz::Require(sent <= AnswerBound(input), "the monitor sent " + std::to_string(sent) +
                                                       " bytes for " + std::to_string(size));
  tilmo::fuzz::Require(sent == 0 || HasModeCommand(input),
                       "the monitor answered before the mode command");
  return 0;
}
