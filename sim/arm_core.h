// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "sim/chip.h"

struct uc_struct;

namespace tilmo::sim {

// An ARMv4T-capable core (ARM926 model) on the chip's address space: RAM mapped directly, the
// flash and the peripherals through the chip's read and write handlers.
class ArmCore {
 public:
  explicit ArmCore(Chip& chip);
  ~ArmCore();
  ArmCore(const ArmCore&) = delete;
  ArmCore& operator=(const ArmCore&) = delete;

  // Runs from the address in ARM state, supervisor mode, interrupts masked, flags clear, until
  // Halt() (the chip's end halts it). The empty string, or what stopped the core otherwise.
  // The core may be made on another thread than the one that runs it.
  std::string Run(std::uint32_t entry);
  // Stops the run; safe from the core's own callbacks and from other threads.
  void Halt();

 private:
  Chip& chip_;
  uc_struct* uc_ = nullptr;
};

}  // namespace tilmo::sim
