// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/flash_controller.h"

#include <algorithm>

#include "sim/virtual_calculator.h"

namespace tilmo::sim {
namespace {

// Emulates the flash controller's registers on a flash image and non-volatile bits that the caller
// owns. Stores only fill the page buffer; the flash itself changes when Command accepts a write or
// an erase. An accepted command also sets the end of the busy time, which Status then waits out.
constexpr std::uint32_t kKey = 0x5A;
enum : std::uint32_t { kWritePage = 0x1, kEraseAll = 0x8, kSetNvmBit = 0xB, kClearNvmBit = 0xD };
constexpr std::uint32_t kNvmBitCount = 8;

}  // namespace

FlashController::FlashController(std::vector<std::uint8_t>& flash, std::uint32_t& nvm_bits,
                                 Summary& summary, ByteQueue& waits, SimClock::duration busy_time)
    : flash_(flash),
      nvm_bits_(nvm_bits),
      summary_(summary),
      waits_(waits),
      busy_time_(busy_time),
      page_buffer_(kFlashPageSize, 0xFF) {}

// Builds the value low byte first: bytes 0x11, 0x22 read with size 2 give 0x2211. Bytes past the
// end read as 0xFF, like erased flash. The size must not exceed 4, or the shift leaves the 32-bit
// value.
std::uint32_t FlashController::ReadFlash(std::uint32_t offset, unsigned size) const {
  std::uint32_t value = 0;
  for (unsigned i = 0; i < size; ++i) {
    const std::uint32_t at = offset + i;
    const std::uint32_t byte = at < flash_.size() ? flash_[at] : 0xFF;
    value |= byte << (8 * i);
  }
  return value;
}

void FlashController::WriteFlash(std::uint32_t offset, unsigned size, std::uint32_t value) {
  for (unsigned i = 0; i < size; ++i) {
    // Only the place within a page is kept, so the page to program comes from the command's
    // argument alone. A store that runs past a page's end wraps to the start of the buffer.
    page_buffer_[(offset + i) % page_buffer_.size()] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

void FlashController::Command(std::uint32_t value) {
  last_command_ = value;
  const std::uint32_t argument = (value >> 8) & 0xFFFF;
  // For example, 0x5A000301 has the key, argument 3 and code 1: write page 3.
  if (value >> 24 != kKey) {
    ++summary_.flash_commands_refused;
    return;
  }
  switch (value & 0xF) {
    case kWritePage: {
      if (argument >= static_cast<std::uint32_t>(Pages())) {
        ++summary_.flash_commands_refused;
        return;
      }
      const auto page = flash_.begin() + argument * page_buffer_.size();
      if (!(mode_ & kNoEraseBeforeProgramming)) std::fill_n(page, page_buffer_.size(), 0xFF);
      // A buffer byte left at 0xFF changes nothing here. Without the erase, old 0xF0 and buffer
      // 0x3C give 0x30.
      for (std::size_t i = 0; i < page_buffer_.size(); ++i) page[i] &= page_buffer_[i];
      std::fill(page_buffer_.begin(), page_buffer_.end(), 0xFF);
      ++summary_.pages_programmed;
      break;
    }
    case kEraseAll:
      std::fill(flash_.begin(), flash_.end(), 0xFF);
      break;
    case kSetNvmBit:
    case kClearNvmBit:
      if (argument >= kNvmBitCount) {
        ++summary_.flash_commands_refused;
        return;
      }
      if ((value & 0xF) == kSetNvmBit) {
        nvm_bits_ |= 1u << argument;
      } else {
        nvm_bits_ &= ~(1u << argument);
      }
      summary_.nvm_bits = nvm_bits_;
      break;
    default:
      ++summary_.flash_commands_refused;
      return;
  }
  // Refused commands have returned by now, so they never make the controller busy.
  busy_until_ = waits_.DeviceTime() + busy_time_;
}

std::uint32_t FlashController::Status() {
  // The busy time passes while the code polls: wait it out here instead of letting it spin.
  if (SimClock::now() < busy_until_ && !waits_.SleepUntil(busy_until_)) return 0;
  waits_.Waited(busy_until_);
  return kReady;
}

}  // namespace tilmo::sim
