// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/read_faults.h"

#include <algorithm>

namespace tilmo::sim {
namespace {

// The lowest bit of the first byte: a single cell reading wrong, the least a host can miss.
constexpr std::uint8_t kFlipMask = 0x01;

}  // namespace

bool ReadFaults::Answer(std::optional<int> flash_read, std::uint32_t address,
                        std::vector<std::uint8_t>& bytes) {
  if (deaf_) return false;
  if (!flash_read) return true;
  if (plan_.Strike(FaultKind::ReadSilent, *flash_read)) {
    deaf_ = true;
    return false;
  }
  bool flip = bad_cells_.contains(address);
  if (const auto fault = plan_.StrikeFault(FaultKind::ReadFlip, *flash_read)) {
    flip = true;
    if (fault->always) bad_cells_.insert(address);
  }
  if (flip && !bytes.empty()) bytes[0] ^= kFlipMask;
  if (const auto kept = plan_.StrikeValue(FaultKind::ReadShort, *flash_read)) {
    bytes.resize(std::min(bytes.size(), static_cast<std::size_t>(*kept)));
  }
  return true;
}

}  // namespace tilmo::sim
