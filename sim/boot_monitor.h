// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "sim/chip.h"
#include "sim/fault.h"
#include "sim/link.h"
#include "sim/read_faults.h"
#include "sim/summary.h"

namespace tilmo::sim {

struct MonitorCommand {
  enum class Kind { Mode, Write, Read, Receive, Go };
  Kind kind = Kind::Mode;
  std::uint32_t address = 0;
  std::uint32_t value = 0;  // value of a write, count of a read, length of a receive
  bool operator==(const MonitorCommand&) const = default;
};

// One command's text without its "#": "N", "W" addr "," value, "w" addr "," count, "S" addr ","
// length, "G" addr. Addresses, values and lengths are exactly 8 upper-case hex digits; a count
// is 1 to 8 hex digits.
std::optional<MonitorCommand> ParseMonitorCommand(std::string_view text);

// The ROM boot monitor on the debug serial line. Until "N#" it executes nothing; in the mode
// that opens it answers as the host expects: nothing after a write, the bytes after a read,
// an XModem receiver after a receive. One serves a whole session: its reads of the flash are
// counted (in the summary) across every run, and the read faults strike by that count.
class BootMonitor {
 public:
  BootMonitor(Link& link, Chip& chip, FaultPlan& faults, Summary& summary);
  // Takes commands, from a chip that has just come up, until a go command (its address) or
  // until the session or the monitor's run ends (nothing; the chip's end reason says why).
  std::optional<std::uint32_t> Run();

 private:
  void Execute(const MonitorCommand& command);
  void Read(const MonitorCommand& command);
  bool InFlash(std::uint32_t address) const;

  Link& link_;
  Chip& chip_;
  FaultPlan& faults_;
  Summary& summary_;
  ReadFaults read_faults_;
  bool command_mode_ = false;
};

}  // namespace tilmo::sim
