// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "sim/fault.h"

namespace tilmo::sim {

// Draws the faults of one session after another from a seed: no fault, or one fault of any
// form with its numbers drawn (pages of a full image, blocks of the page loader's upload).
// Faults of the line that no host can see with the page loader are not drawn (see Next)
// unless every form is asked for: for a host that runs a loader which checks its pages with a
// CRC and the flash with a CRC-32, any bytes lost or added in any page (the last included, and
// the go-ahead after it), two flips of one bit in a page. The forms a relay on the line adds
// (a reply byte garbled or held back, a clean close part-way through a page) are drawn in a
// quarter of the sessions when asked for; so are the forms that strike at a number of the
// host's bytes, over an agent's write of a full image. Without them a seed draws what it always
// drew. The same seed gives the same sequence on every machine.
class RandomFaults {
 public:
  explicit RandomFaults(std::uint64_t seed, bool every_form = false, bool relay_forms = false,
                        bool byte_forms = false)
      : state_(seed), every_form_(every_form), relay_forms_(relay_forms), byte_forms_(byte_forms) {}
  std::vector<Fault> Next();

 private:
  std::uint64_t NextWord();
  // Uniform enough in [low, high] for drawing faults.
  int Between(int low, int high);

  std::vector<Fault> NextOfEveryForm();
  std::vector<Fault> NextRelayForm();
  std::vector<Fault> NextByteForm();

  std::uint64_t state_;
  bool every_form_;
  bool relay_forms_;
  bool byte_forms_;
};

}  // namespace tilmo::sim
