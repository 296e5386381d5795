// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/chip.h"

#include <algorithm>

#include "sim/virtual_calculator.h"

namespace tilmo::sim {
namespace {

// Routes the emulated chip's memory accesses by address to RAM, the flash controller or the
// peripheral registers. The core enters through CoreRead and CoreWrite, which tell the observer
// about peripheral accesses; Read and Write are the same paths without that report. A reset
// request and the debug unit's closed or stopped line both arrive at End, which records the reason
// and calls the halt hook. The recorded reason stays until ClearEnd, so a further run needs that
// call before it can record its own.
constexpr std::uint32_t kDbguStatus = 0xFFFFF214;
constexpr std::uint32_t kDbguReceive = 0xFFFFF218;
constexpr std::uint32_t kDbguTransmit = 0xFFFFF21C;
constexpr std::uint32_t kFlashMode = 0xFFFFFF60;
constexpr std::uint32_t kFlashCommand = 0xFFFFFF64;
constexpr std::uint32_t kFlashStatus = 0xFFFFFF68;
constexpr std::uint32_t kResetControl = 0xFFFFFD00;
constexpr std::uint32_t kResetKey = 0xA5;
constexpr std::uint32_t kProcessorReset = 1u << 0;
// With this non-volatile bit set the chip boots the system in flash instead of the monitor.
constexpr std::uint32_t kBootFromFlashBit = 1u << 1;

}  // namespace

// The debug unit receives a callback into End before end_mutex_ and halt_hook_ are constructed;
// this works because its constructor only stores the callback. The flash, the non-volatile bits,
// the link and the summary are held by reference and must outlive the chip.
Chip::Chip(std::vector<std::uint8_t>& flash, std::uint32_t& nvm_bits, Link& link, Summary& summary,
           SimClock::duration flash_busy_time, std::function<void(const BusAccess&)> observer)
    : ram_(kRamSize, 0),
      flash_(flash),
      nvm_bits_(nvm_bits),
      summary_(summary),
      flash_controller_(flash, nvm_bits, summary, link.Input(), flash_busy_time),
      debug_unit_(link, summary, [this](SessionEnd reason) { End(reason); }),
      observer_(std::move(observer)) {}

std::uint32_t Chip::CoreRead(std::uint32_t address, unsigned size) {
  const std::uint32_t value = Read(address, size);
  if (observer_ && address >= kPeripheralBase) observer_({false, address, value});
  return value;
}

void Chip::CoreWrite(std::uint32_t address, unsigned size, std::uint32_t value) {
  // Reported before the write takes effect, so the observer hears of a reset ahead of the halt it
  // causes. A read is reported afterwards, once its value is known.
  if (observer_ && address >= kPeripheralBase) observer_({true, address, value});
  Write(address, size, value);
}

std::uint32_t Chip::Read(std::uint32_t address, unsigned size) {
  // The whole access must fit: 4 bytes at 0x0020FFFD give 0xFFFD + 4 = 0x10001, more than
  // kRamSize.
  if (address >= kRamBase && address - kRamBase + size <= kRamSize) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < size; ++i)
      value |= std::uint32_t{ram_[address - kRamBase + i]} << (8 * i);
    return value;
  }
  if (address >= kFlashBase && address - kFlashBase < flash_.size()) {
    return flash_controller_.ReadFlash(address - kFlashBase, size);
  }
  if (address >= kPeripheralBase) {
    // A narrow read fetches the whole register, side effects included, and cuts its part out: one
    // byte at offset 2 is shifted by 16 and masked with 0xFF. Size 4 goes separately because
    // shifting 1u by 32 is undefined.
    const std::uint32_t word = ReadPeripheral(address & ~3u);
    return size == 4 ? word : (word >> (8 * (address & 3))) & ((1u << (8 * size)) - 1);
  }
  return 0;
}

void Chip::Write(std::uint32_t address, unsigned size, std::uint32_t value) {
  if (address >= kRamBase && address - kRamBase + size <= kRamSize) {
    for (unsigned i = 0; i < size; ++i) {
      ram_[address - kRamBase + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return;
  }
  if (address >= kFlashBase && address - kFlashBase < flash_.size()) {
    flash_controller_.WriteFlash(address - kFlashBase, size, value);
    return;
  }
  if (address >= kPeripheralBase) WritePeripheral(address & ~3u, value);
}

bool Chip::Store(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  // Comparing with the room left keeps a huge size from wrapping a sum. At the very end of RAM
  // only an empty span fits.
  if (address < kRamBase || address - kRamBase > kRamSize ||
      bytes.size() > kRamSize - (address - kRamBase)) {
    return false;
  }
  std::copy(bytes.begin(), bytes.end(), ram_.begin() + (address - kRamBase));
  return true;
}

std::uint32_t Chip::ReadPeripheral(std::uint32_t address) {
  // A status poll must not count as activity, or each poll would look like the first and never
  // wait for a byte.
  if (address != kDbguStatus) debug_unit_.Activity();
  switch (address) {
    case kDbguStatus:
      return debug_unit_.Status();
    case kDbguReceive:
      return debug_unit_.Receive();
    case kFlashMode:
      return flash_controller_.Mode();
    case kFlashStatus:
      return flash_controller_.Status();
    default: {
      const auto found = registers_.find(address);
      return found == registers_.end() ? 0 : found->second;
    }
  }
}

void Chip::WritePeripheral(std::uint32_t address, std::uint32_t value) {
  debug_unit_.Activity();
  switch (address) {
    case kDbguTransmit:
      debug_unit_.Transmit(value);
      return;
    case kFlashMode:
      flash_controller_.SetMode(value);
      return;
    case kFlashCommand:
      flash_controller_.Command(value);
      return;
    case kResetControl:
      // Takes effect only with the key in the top byte and bit 0 set, as in 0xA5000001; other
      // values are ignored.
      if (value >> 24 != kResetKey || !(value & kProcessorReset)) return;
      summary_.reset_seen = true;
      End(nvm_bits_ & kBootFromFlashBit ? SessionEnd::Reset : SessionEnd::Reboot);
      return;
    default:
      registers_[address] = value;
  }
}

void Chip::End(SessionEnd reason) {
  // The hook runs under the lock so that it cannot outlive the core it stops.
  // Halts again even when a reason is set already: a halt that came before the run began is
  // lost inside it.
  std::lock_guard lock(end_mutex_);
  if (end_reason_ == SessionEnd::None) end_reason_ = reason;
  // The mutex is not recursive, so the hook must not call End, EndReason, ClearEnd or SetHaltHook.
  if (halt_hook_) halt_hook_();
}

SessionEnd Chip::EndReason() const {
  std::lock_guard lock(end_mutex_);
  return end_reason_;
}

void Chip::ClearEnd() {
  std::lock_guard lock(end_mutex_);
  end_reason_ = SessionEnd::None;
  debug_unit_.Reset();
}

void Chip::SetHaltHook(std::function<void()> hook) {
  // Waits out a hook call in progress: once this returns, the old hook no longer runs.
  std::lock_guard lock(end_mutex_);
  halt_hook_ = std::move(hook);
}

}  // namespace tilmo::sim
