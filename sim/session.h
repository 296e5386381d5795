// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <vector>

#include "sim/chip.h"
#include "sim/fault.h"
#include "sim/link.h"
#include "sim/summary.h"

namespace tilmo::sim {

class VirtualCalculator;

// One connection to the calculator: the chip comes up in the boot monitor, and whatever the
// host starts runs on the core until the session ends.
class Session {
 public:
  Session(VirtualCalculator& calculator, int fd, const std::vector<Fault>& faults);
  ~Session();
  Summary Run();
  void Stop();

 private:
  VirtualCalculator& calculator_;
  Summary summary_;
  FaultPlan faults_;  // the device's; the line has its own
  std::unique_ptr<Chip> chip_;
  Link link_;
};

}  // namespace tilmo::sim
