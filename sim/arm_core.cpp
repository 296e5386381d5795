// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/arm_core.h"

#include <unicorn/unicorn.h>

#include <cstdio>
#include <stdexcept>

#include "sim/virtual_calculator.h"

namespace tilmo::sim {
namespace {

// Supervisor mode with IRQ and FIQ masked, ARM state, N Z C V clear: how the monitor's go
// command leaves the core.
constexpr std::uint32_t kEntryCpsr = 0x000000D3;

constexpr std::uint32_t RoundUpToPage(std::uint32_t size) {
  return (size + 0xFFF) & ~0xFFFu;
}

std::uint64_t ReadFlash(uc_engine*, std::uint64_t offset, unsigned size, void* chip) {
  return static_cast<Chip*>(chip)->Read(kFlashBase + static_cast<std::uint32_t>(offset), size);
}
void WriteFlash(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value, void* chip) {
  static_cast<Chip*>(chip)->Write(kFlashBase + static_cast<std::uint32_t>(offset), size,
                                  static_cast<std::uint32_t>(value));
}
std::uint64_t ReadPeripheral(uc_engine*, std::uint64_t offset, unsigned size, void* chip) {
  return static_cast<Chip*>(chip)->CoreRead(kPeripheralBase + static_cast<std::uint32_t>(offset),
                                            size);
}
void WritePeripheral(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value,
                     void* chip) {
  static_cast<Chip*>(chip)->CoreWrite(kPeripheralBase + static_cast<std::uint32_t>(offset), size,
                                      static_cast<std::uint32_t>(value));
}

void Check(uc_err error, const char* what) {
  if (error != UC_ERR_OK) {
    throw std::runtime_error(std::string(what) + ": " + uc_strerror(error));
  }
}

}  // namespace

ArmCore::ArmCore(Chip& chip) : chip_(chip) {
  Check(uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_ARM | UC_MODE_LITTLE_ENDIAN), &uc_),
        "uc_open");
  try {
    Check(uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_926), "cpu model");
    Check(uc_mem_map_ptr(uc_, kRamBase, kRamSize, UC_PROT_ALL, chip.Ram().data()), "map RAM");
    Check(uc_mmio_map(uc_, kFlashBase, RoundUpToPage(chip.FlashSize()), ReadFlash, &chip,
                      WriteFlash, &chip),
          "map flash");
    Check(uc_mmio_map(uc_, kPeripheralBase, kPeripheralSize, ReadPeripheral, &chip, WritePeripheral,
                      &chip),
          "map peripherals");
  } catch (...) {
    uc_close(uc_);
    throw;
  }
}

ArmCore::~ArmCore() {
  uc_close(uc_);  // Run takes its halt hook back before it returns
}

void ArmCore::Halt() {
  uc_emu_stop(uc_);
}

std::string ArmCore::Run(std::uint32_t entry) {
  std::uint32_t cpsr = kEntryCpsr;
  Check(uc_reg_write(uc_, UC_ARM_REG_CPSR, &cpsr), "set CPSR");
  // The core takes halts while it runs only: it may be set up while the monitor still talks.
  chip_.SetHaltHook([this] { Halt(); });
  // A halt requested before the run started would be lost inside it.
  if (chip_.EndReason() != SessionEnd::None) {
    chip_.SetHaltHook({});
    return {};
  }
  // The run has no end address: only a halt or a fault ends it.
  const uc_err error = uc_emu_start(uc_, entry, 0xFFFFFFFFull + 1, 0, 0);
  chip_.SetHaltHook({});
  if (error == UC_ERR_OK) return {};
  std::uint32_t pc = 0;
  uc_reg_read(uc_, UC_ARM_REG_PC, &pc);
  char where[32];
  std::snprintf(where, sizeof where, " at %08X", static_cast<unsigned>(pc));
  return uc_strerror(error) + std::string(where);
}

}  // namespace tilmo::sim
