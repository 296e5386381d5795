// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuzz/verified_end_check.h"

#include <algorithm>

namespace tilmo::fuzz {

namespace {

// Judges a finished download from its result and the loader's final state, returning at the first
// mismatch. A failure is judged by the boot bit alone; a success goes on through the verified
// flag, the image size, the flash contents, the write counts beyond the image and last the boot
// bit. The size check comes before the page loop because it bounds the loop's reach into the
// flash.
constexpr std::size_t kPageBytes = 256;
constexpr std::size_t kFullImagePages = test::FakeVerifyingLoader::kPages;

}  // namespace

std::string CheckVerifiedEnd(std::span<const std::uint8_t> image, const DownloadResult& result,
                             const test::FakeVerifyingLoader& loader) {
  const std::string bit = loader.boot_bit ? "set" : "clear";
  if (result.outcome != DownloadOutcome::Success) {
    if (!loader.boot_bit) return {};
    return "the download failed (outcome " + std::to_string(static_cast<int>(result.outcome)) +
           ", fault " + std::to_string(static_cast<int>(result.fault)) +
           "), but the boot bit is set";
  }
  if (!result.verified) return "a success that is not verified";
  // Rounds up: 600 bytes make 3 pages, the last with 88 bytes of data and 168 of padding.
  const std::size_t pages = (image.size() + kPageBytes - 1) / kPageBytes;
  if (pages == 0 || pages > kFullImagePages) {
    return "a success for an image of " + std::to_string(image.size()) + " bytes";
  }
  for (std::size_t page = 0; page < pages; ++page) {
    const std::size_t start = page * kPageBytes;
    const std::size_t length = std::min(kPageBytes, image.size() - start);
    const auto flash = std::span(loader.flash).subspan(start, kPageBytes);
    const auto data = image.subspan(start, length);
    // For a full page the range is empty and padded is true.
    const bool padded = std::all_of(flash.begin() + static_cast<std::ptrdiff_t>(length),
                                    flash.end(), [](std::uint8_t byte) { return byte == 0; });
    if (!std::equal(data.begin(), data.end(), flash.begin()) || !padded) {
      return "page " + std::to_string(page) + " of " + std::to_string(pages) +
             " in the flash differs from the image";
    }
  }
  // The flash beyond the image may hold old data, so write counts tell, not contents.
  for (std::size_t page = pages; page < kFullImagePages; ++page) {
    if (loader.page_writes[page] != 0) {
      return "page " + std::to_string(page) + " was programmed, beyond the image's " +
             std::to_string(pages) + " pages";
    }
  }
  if (loader.boot_bit != (pages == kFullImagePages)) {
    return "a success for " + std::to_string(pages) + " pages with the boot bit " + bit;
  }
  return {};
}

}  // namespace tilmo::fuzz
