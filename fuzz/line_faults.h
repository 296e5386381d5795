// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace tilmo::fuzz {

// One fault of the line between the host and the calculator, at a byte of what the host sent
// (counted from 0, the first byte after the command that starts the page loader).
struct LineFault {
  enum class Kind : std::uint8_t {
    Flip,    // the byte arrives XORed with `value`
    Insert,  // `value` arrives just ahead of the byte
    Drop,    // the byte never arrives
    Stray,   // `value` reaches the host once the byte has arrived (and been answered)
  };
  Kind kind = Kind::Flip;
  std::uint8_t value = 0;
  std::uint64_t at = 0;
  bool operator==(const LineFault&) const = default;
};

// The faults a fuzz input asks for, from records of 4 bytes each (a shorter tail is ignored):
// byte 0 holds the kind in bits 0-1 (as numbered above) and the top 2 bits of an 18-bit gap in
// bits 2-3 (bits 4-7 are not used), byte 1 the value, bytes 2-3 the rest of the gap, most
// significant first. Each fault lies `gap` bytes after the one before it (the first after byte
// 0); faults at one byte apply in their order. Half of all gaps fall inside a full image's
// stream, so that random records strike it often.
std::vector<LineFault> ReadLineFaults(std::span<const std::uint8_t> records);
// The records that give these faults, which must be in order of their bytes.
std::vector<std::uint8_t> EncodeLineFaults(std::span<const LineFault> faults);

// The line from the host to the calculator with its faults: carries the host's bytes one by one
// and hands each fault to the observer as it strikes, ahead of its effect.
class FaultyLine {
 public:
  // Where the bytes go: what the calculator receives, and stray bytes for the host.
  struct Ends {
    std::function<void(std::uint8_t)> to_calculator;
    std::function<void(std::uint8_t)> to_host;
    std::function<void(const LineFault&)> on_fault;
  };

  FaultyLine(std::vector<LineFault> faults, Ends ends)
      : faults_(std::move(faults)), ends_(std::move(ends)) {}

  void Carry(std::uint8_t byte);

 private:
  std::vector<LineFault> faults_;
  Ends ends_;
  std::size_t next_ = 0;
  std::uint64_t position_ = 0;
};

// What the calculator receives of the host's stream over a line with these faults (their stray
// bytes go the other way and are left out).
std::vector<std::uint8_t> Delivered(std::span<const std::uint8_t> stream,
                                    std::vector<LineFault> faults);

}  // namespace tilmo::fuzz
