// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuzz/line_faults.h"

#include <stdexcept>

namespace tilmo::fuzz {

namespace {

// Turns fuzz records into faults and applies them to a byte stream. Records store gaps, which
// ReadLineFaults sums into absolute positions and EncodeLineFaults takes apart again. Carry walks
// the list once, moving `next_` along as `position_` counts the host's bytes, so the faults must
// be in ascending order. Delivered runs a whole stream through such a line and keeps only the
// calculator's side.
constexpr std::size_t kRecordBytes = 4;
constexpr std::uint64_t kLargestGap = (std::uint64_t{1} << 18) - 1;

}  // namespace

std::vector<LineFault> ReadLineFaults(std::span<const std::uint8_t> records) {
  std::vector<LineFault> faults;
  std::uint64_t at = 0;
  for (; records.size() >= kRecordBytes; records = records.subspan(kRecordBytes)) {
    const std::uint64_t gap = static_cast<std::uint64_t>(records[0] >> 2 & 0x03) << 16 |
                              static_cast<std::uint64_t>(records[2]) << 8 | records[3];
    at += gap;
    faults.push_back({static_cast<LineFault::Kind>(records[0] & 0x03), records[1], at});
  }
  return faults;
}

std::vector<std::uint8_t> EncodeLineFaults(std::span<const LineFault> faults) {
  std::vector<std::uint8_t> records;
  std::uint64_t at = 0;
  for (const LineFault& fault : faults) {
    // The order is tested first, because the unsigned subtraction would wrap for a fault that lies
    // before the last one.
    if (fault.at < at || fault.at - at > kLargestGap) throw std::range_error("fault out of order");
    const std::uint64_t gap = fault.at - at;
    at = fault.at;
    // A stray 'X' at 131584 after a fault at 257 has the gap 131327 (0x200FF) and becomes 0x0B,
    // 'X', 0x00, 0xFF.
    records.push_back(
        static_cast<std::uint8_t>(gap >> 16 << 2 | static_cast<unsigned>(fault.kind)));
    records.push_back(fault.value);
    records.push_back(static_cast<std::uint8_t>(gap >> 8));
    records.push_back(static_cast<std::uint8_t>(gap));
  }
  return records;
}

void FaultyLine::Carry(std::uint8_t byte) {
  // Only the next fault is looked at: one that lay behind `position_` would never match and would
  // hold up those after it.
  if (next_ == faults_.size() || faults_[next_].at != position_) {
    ++position_;
    ends_.to_calculator(byte);
    return;
  }
  // Inserts go out inside the loop, ahead of the byte; the other kinds are gathered, as they act
  // on the byte or follow it.
  std::uint8_t flips = 0;
  bool dropped = false;
  std::vector<std::uint8_t> strays;
  for (; next_ < faults_.size() && faults_[next_].at == position_; ++next_) {
    const LineFault& fault = faults_[next_];
    switch (fault.kind) {
      case LineFault::Kind::Flip:
        flips ^= fault.value;
        break;
      case LineFault::Kind::Insert:
        ends_.on_fault(fault);
        ends_.to_calculator(fault.value);
        break;
      case LineFault::Kind::Drop:
        dropped = true;
        break;
      case LineFault::Kind::Stray:
        strays.push_back(fault.value);
        break;
    }
  }
  // The observer hears of a fault just before it takes effect, so that it knows which of the
  // calculator's frames it strikes.
  if (dropped) {
    ends_.on_fault({LineFault::Kind::Drop, 0, position_});
  } else {
    // Flips that cancel out, such as 0x81 twice, leave the byte whole and are not reported; a drop
    // hides any flips of its byte.
    if (flips != 0) ends_.on_fault({LineFault::Kind::Flip, flips, position_});
    ends_.to_calculator(static_cast<std::uint8_t>(byte ^ flips));
  }
  for (const std::uint8_t stray : strays) {
    ends_.on_fault({LineFault::Kind::Stray, stray, position_});
    ends_.to_host(stray);
  }
  ++position_;
}

std::vector<std::uint8_t> Delivered(std::span<const std::uint8_t> stream,
                                    std::vector<LineFault> faults) {
  std::vector<std::uint8_t> delivered;
  FaultyLine line(std::move(faults), {[&](std::uint8_t byte) { delivered.push_back(byte); },
                                      [](std::uint8_t) {}, [](const LineFault&) {}});
  for (const std::uint8_t byte : stream) line.Carry(byte);
  return delivered;
}

}  // namespace tilmo::fuzz
