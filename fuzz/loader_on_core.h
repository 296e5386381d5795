// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tilmo::fuzz {

// How a loader left the calculator after a stream of bytes: the model's or the real one's.
struct LoaderEnd {
  std::vector<std::uint8_t> answers;  // after its first byte
  std::vector<std::uint8_t> flash;    // 512 pages
  int programmed = 0;                 // write-page commands
  bool boot_bit = false;
  bool reset = false;
};

// A real loader on the virtual calculator's core: uploaded by XModem-CRC over the boot monitor
// and started as the host does it, its first byte awaited, then given the line's bytes at once.
// It answers `expected_answers` bytes (those are awaited) and no more. A mismatch on the way to
// the loader fails the running test.
LoaderEnd RunLoaderOnCore(std::span<const std::uint8_t> loader, std::uint8_t first_byte,
                          std::span<const std::uint8_t> old_flash,
                          std::span<const std::uint8_t> line, std::size_t expected_answers);

// The model's end against the real loader's: the same pages programmed, boot bit, reset and
// flash (the first page where they differ is named).
void ExpectSameEnd(const LoaderEnd& model, const LoaderEnd& core);

}  // namespace tilmo::fuzz
