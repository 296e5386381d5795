// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuzz/page_loader_model.h"

#include <algorithm>

namespace tilmo::fuzz {

PageLoaderModel::PageLoaderModel(std::span<const std::uint8_t> old_flash)
    : flash_(kPages * kPageBytes, 0xFF),
      programmed_from_(kPages, -1),
      page_buffer_(kPageBytes, 0xFF) {
  std::copy_n(old_flash.begin(), std::min(old_flash.size(), flash_.size()), flash_.begin());
}

std::optional<std::uint8_t> PageLoaderModel::Take(std::uint8_t byte) {
  if (reset_) return std::nullopt;
  if (received_ < kPageBytes) {
    // Bytes come least significant first; each fourth completes a word, stored at once into
    // the page buffer at the write pointer, which moves on by a word.
    checksum_ ^= byte;
    word_ |= static_cast<std::uint32_t>(byte) << (8 * (received_ % 4));
    ++received_;
    if (received_ % 4 == 0) {
      for (std::size_t i = 0; i < 4; ++i) {
        page_buffer_[(write_pointer_ + i) % kPageBytes] = static_cast<std::uint8_t>(word_ >> 8 * i);
      }
      write_pointer_ += 4;
      word_ = 0;
    }
    return std::nullopt;
  }
  const bool matches = byte == checksum_;
  received_ = 0;
  checksum_ = 0;
  ++frames_;
  if (!matches) {
    // The same addresses take the next copy; nothing is programmed for this one.
    write_pointer_ -= kPageBytes;
    return kRefused;
  }
  Program();
  if (programmed_ < kPages) return kAccepted;
  boot_bit_ = true;
  reset_ = true;
  return std::nullopt;
}

void PageLoaderModel::Program() {
  // The pointer is just past the page: its page number is the one before it.
  const std::size_t page = (write_pointer_ & 0xFFF00) / kPageBytes - 1;
  std::copy(page_buffer_.begin(), page_buffer_.end(),
            flash_.begin() + static_cast<std::ptrdiff_t>(page * kPageBytes));
  programmed_from_[page] = static_cast<std::ptrdiff_t>(frames_ - 1);
  ++programmed_;
}

std::ptrdiff_t PageLoaderModel::ProgrammedFrom(int page) const {
  return programmed_from_[static_cast<std::size_t>(page)];
}

std::span<const std::uint8_t> PageLoaderModel::FlashPage(int page) const {
  return std::span(flash_).subspan(static_cast<std::size_t>(page) * kPageBytes, kPageBytes);
}

}  // namespace tilmo::fuzz
