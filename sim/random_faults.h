// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "sim/fault.h"

namespace tilmo::sim {

// Draws the faults of one session after another from a seed: no fault, or one fault of any
// form with its numbers drawn (pages of a full image, blocks of the page loader's upload).
// Faults of the line that no host can see with this loader are not drawn (see Next). The
// same seed gives the same sequence on every machine.
class RandomFaults {
 public:
  explicit RandomFaults(std::uint64_t seed) : state_(seed) {}
  std::vector<Fault> Next();

 private:
  std::uint64_t NextWord();
  // Uniform enough in [low, high] for drawing faults.
  int Between(int low, int high);

  std::uint64_t state_;
};

}  // namespace tilmo::sim
