// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "sim/debug_unit.h"
#include "sim/flash_controller.h"
#include "sim/link.h"
#include "sim/session_end.h"
#include "sim/summary.h"
#include "sim/virtual_calculator.h"

namespace tilmo::sim {

inline constexpr std::uint32_t kRamBase = 0x00200000;
inline constexpr std::uint32_t kRamSize = 0x10000;
inline constexpr std::uint32_t kPeripheralBase = 0xFFFFF000;
inline constexpr std::uint32_t kPeripheralSize = 0x1000;

// The chip's address space as the boot monitor and the core see it: RAM, the flash and its
// controller, the debug unit, the reset controller, and a plain register file for every other
// peripheral address (reads give back what was written, 0 otherwise).
class Chip {
 public:
  Chip(std::vector<std::uint8_t>& flash, std::uint32_t& nvm_bits, Link& link, Summary& summary,
       SimClock::duration flash_busy_time, std::function<void(const BusAccess&)> observer = {});
  // The address space as the core sees it: peripheral accesses go to the observer too.
  std::uint32_t CoreRead(std::uint32_t address, unsigned size);
  void CoreWrite(std::uint32_t address, unsigned size, std::uint32_t value);

  std::uint32_t Read(std::uint32_t address, unsigned size);
  void Write(std::uint32_t address, unsigned size, std::uint32_t value);
  // Bytes into RAM (the XModem receiver's destination); false when they do not fit.
  bool Store(std::uint32_t address, std::span<const std::uint8_t> bytes);

  std::span<std::uint8_t> Ram() { return ram_; }
  std::uint32_t FlashSize() const { return static_cast<std::uint32_t>(flash_.size()); }
  DebugUnit& Dbgu() { return debug_unit_; }
  FlashController& Efc() { return flash_controller_; }

  // Ends what runs now (thread-safe; the first reason wins) and calls the halt hook, which
  // stops the core while it runs.
  void End(SessionEnd reason);
  SessionEnd EndReason() const;
  void ClearEnd();
  void SetHaltHook(std::function<void()> hook);

 private:
  std::uint32_t ReadPeripheral(std::uint32_t address);
  void WritePeripheral(std::uint32_t address, std::uint32_t value);

  std::vector<std::uint8_t> ram_;
  std::vector<std::uint8_t>& flash_;
  std::uint32_t& nvm_bits_;
  Summary& summary_;
  FlashController flash_controller_;
  DebugUnit debug_unit_;
  std::map<std::uint32_t, std::uint32_t> registers_;
  mutable std::mutex end_mutex_;
  SessionEnd end_reason_ = SessionEnd::None;
  std::function<void()> halt_hook_;
  std::function<void(const BusAccess&)> observer_;
};

}  // namespace tilmo::sim
