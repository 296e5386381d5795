// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuzz/verified_far_end.h"

#include <algorithm>

namespace tilmo::fuzz {

// Routes the host's bytes to the simulated chip, through the faulty line while the loader runs and
// directly otherwise. Both ways end in Receive, which feeds the chip byte by byte and watches for
// the new system's start. Take must set far_ first, as Receive and the line's stray bytes use it.
VerifiedFarEnd::VerifiedFarEnd(std::span<const std::uint8_t> fault_records,
                               std::span<const std::uint8_t> old_flash, bool hang_up_at_start)
    : line_(ReadLineFaults(fault_records),
            {[this](std::uint8_t byte) { Receive(byte); },
             [this](std::uint8_t byte) { far_->Answer(byte); },
             [this](const LineFault& fault) {
               struck_.push_back({fault, loader_.starts, loader_.stream.size(), loader_.frames});
             }}),
      hang_up_at_start_(hang_up_at_start) {
  std::copy_n(old_flash.begin(), std::min(old_flash.size(), loader_.flash.size()),
              loader_.flash.begin());
  calculator_.verifying_loader = &loader_;
  chip_ = calculator_.Responder();
}

void VerifiedFarEnd::Take(test::ScriptedChannel& far, std::span<const std::uint8_t> bytes) {
  far_ = &far;
  // Asked for each byte, since one byte can start or reset the loader mid-turn.
  for (const std::uint8_t byte : bytes) {
    // The monitor's side of the line is clean: the faults are the loader's to meet.
    if (LoaderRuns()) {
      line_.Carry(byte);
    } else {
      Receive(byte);
    }
  }
}

void VerifiedFarEnd::Receive(std::uint8_t byte) {
  if (system_runs_) return;
  chip_(*far_, std::span(&byte, 1));
  // A reset without the boot bit leaves bytes flowing to the chip.
  if (loader_.reset && loader_.boot_bit) {
    system_runs_ = true;
    far_->hang_up_when_empty = hang_up_at_start_;
  }
}

}  // namespace tilmo::fuzz
