// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "sim/fault.h"

namespace tilmo::sim {

// The device's faults on the boot monitor's answers to read commands. They strike by the
// number of a read of the flash; what they leave behind (a monitor deaf to reads, a flash cell
// that reads wrong) lasts as long as this object, one per session.
class ReadFaults {
 public:
  explicit ReadFaults(FaultPlan& plan) : plan_(plan) {}
  // The answer to a read of `address`, as the faults leave it; `flash_read` numbers a read of
  // the flash and is nothing for any other. False when the read goes unanswered.
  bool Answer(std::optional<int> flash_read, std::uint32_t address,
              std::vector<std::uint8_t>& bytes);

 private:
  FaultPlan& plan_;
  bool deaf_ = false;
  std::set<std::uint32_t> bad_cells_;  // addresses whose reads always come corrupted
};

}  // namespace tilmo::sim
