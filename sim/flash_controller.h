// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sim/byte_queue.h"
#include "sim/summary.h"

namespace tilmo::sim {

// The embedded flash controller: mode (0xFFFFFF60), command (0xFFFFFF64) and status
// (0xFFFFFF68) registers, and the page buffer that word stores into the flash fill.
//
// Model: a store anywhere in the flash latches its bytes into the page buffer at the same
// offset within a page. Commands need the key 0x5A in bits 24-31; the argument (page or bit
// number) sits from bit 8, the command code in bits 0-3. Write page (1) erases the page
// unless mode bit 7 (no erase before programming) is set, programs the buffer into it (bits
// can only go from 1 to 0) and leaves the buffer erased. Also modelled: erase all (8), set
// and clear non-volatile bit (0xB, 0xD). Anything else is refused and counted.
class FlashController {
 public:
  static constexpr std::uint32_t kNoEraseBeforeProgramming = 1u << 7;
  static constexpr std::uint32_t kReady = 1u << 0;

  // busy_time: how long each command keeps the controller busy; the status read waits it out
  // (on `waits`, so that a stopping session is not held up).
  FlashController(std::vector<std::uint8_t>& flash, std::uint32_t& nvm_bits, Summary& summary,
                  ByteQueue& waits, SimClock::duration busy_time);

  std::uint32_t ReadFlash(std::uint32_t offset, unsigned size) const;
  void WriteFlash(std::uint32_t offset, unsigned size, std::uint32_t value);

  std::uint32_t Mode() const { return mode_; }
  void SetMode(std::uint32_t value) { mode_ = value; }
  void Command(std::uint32_t value);
  std::uint32_t Status();
  std::uint32_t LastCommand() const { return last_command_; }

 private:
  int Pages() const { return static_cast<int>(flash_.size() / page_buffer_.size()); }

  std::vector<std::uint8_t>& flash_;
  std::uint32_t& nvm_bits_;
  Summary& summary_;
  ByteQueue& waits_;
  SimClock::duration busy_time_;
  SimClock::time_point busy_until_{};
  std::vector<std::uint8_t> page_buffer_;
  std::uint32_t mode_ = 0;
  std::uint32_t last_command_ = 0;
};

}  // namespace tilmo::sim
