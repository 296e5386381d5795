// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/session_end.h"

namespace tilmo::sim {

// What one session (or a whole run) did to the calculator.
struct Summary {
  int sessions = 0;
  int pages_programmed = 0;        // write-page commands the flash controller carried out
  int pages_refused = 0;           // "X" replies the page loader sent
  int flash_commands_refused = 0;  // wrong key, unknown command or page outside the flash
  // The boot monitor's write commands in order: {address, value}.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> register_writes;
  int flash_reads = 0;         // the boot monitor's read commands whose address lies in the flash
  std::uint32_t nvm_bits = 0;  // general-purpose non-volatile bits, as a mask
  bool reset_seen = false;
  // How the (last) session ended.
  SessionEnd ended_by = SessionEnd::None;
  std::string core_error;           // why the emulated core stopped, when it was not a reset
  std::vector<std::string> faults;  // the faults the session ran with, in their --fault form
  std::uint32_t flash_cksum = 0;    // the POSIX cksum of the whole flash when it ended

  // One line of JSON, no trailing newline.
  std::string ToJson() const;
  // A short line for a person: what was written and how it ended, no trailing newline.
  std::string ToLine() const;
  // Folds a later session into a running total (its faults appended, its flash the last).
  void Add(const Summary& later);
};

}  // namespace tilmo::sim
