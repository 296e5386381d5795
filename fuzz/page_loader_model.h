// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tilmo::fuzz {

// The calculator's page loader as the line sees it, written from what the loader does and not
// from the host code: it counts bytes and nothing else. Frames of 256 data bytes and one XOR
// byte, taken into the flash's page buffer as they come; a frame whose XOR byte differs is
// answered "X" and the flash write pointer goes back one page, so that the next 257 bytes are
// taken for the same page; a matching one is programmed at the pointer's page and answered "Y",
// except the 512th, after which the loader answers nothing, sets the boot bit and resets. A
// byte more or less than the host meant is never noticed as such: the frame boundaries simply
// move, and the stray byte becomes the first of the next frame.
class PageLoaderModel {
 public:
  static constexpr std::size_t kPageBytes = 256;
  static constexpr std::size_t kFrameBytes = kPageBytes + 1;
  static constexpr int kPages = 512;
  static constexpr std::uint8_t kStart = 'C';
  static constexpr std::uint8_t kAccepted = 'Y';
  static constexpr std::uint8_t kRefused = 'X';

  // A loader over a flash of 512 pages holding `old_flash` (its bytes from the start; the rest
  // 0xFF, erased).
  explicit PageLoaderModel(std::span<const std::uint8_t> old_flash = {});

  // The one byte it sends when it starts, before it takes any.
  static std::uint8_t Start() { return kStart; }
  // Takes the next byte from the line; what the loader sends then, if anything. After the
  // reset it takes nothing.
  std::optional<std::uint8_t> Take(std::uint8_t byte);

  // The page that the frame under way is for: the pages programmed so far.
  int PageUnderWay() const { return programmed_; }
  // How many bytes of the frame under way it holds, and how many frames it began before.
  std::size_t FrameOffset() const { return received_; }
  std::size_t Frame() const { return frames_; }
  // The frame that page k was last programmed from (-1 while it was never programmed).
  std::ptrdiff_t ProgrammedFrom(int page) const;

  int Programmed() const { return programmed_; }
  bool BootBitSet() const { return boot_bit_; }
  bool HasReset() const { return reset_; }
  std::span<const std::uint8_t> FlashPage(int page) const;

 private:
  void Program();

  std::vector<std::uint8_t> flash_;
  std::vector<std::ptrdiff_t> programmed_from_;
  std::vector<std::uint8_t> page_buffer_;
  std::size_t write_pointer_ = 0;  // offset from the flash's start, as the loader keeps it
  std::uint32_t word_ = 0;
  std::uint8_t checksum_ = 0;
  std::size_t received_ = 0;
  std::size_t frames_ = 0;
  int programmed_ = 0;
  bool boot_bit_ = false;
  bool reset_ = false;
};

}  // namespace tilmo::fuzz
