// SPDX-License-Identifier: GPL-2.0-or-later
// The end check that the verified download fuzz target trusts: a success holds only for the
// image in the flash, nothing written beyond it and the boot bit set exactly for a full image,
// and a failure only with the boot bit clear.
#include "fuzz/verified_end_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tilmo::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::FakeVerifyingLoader;

Bytes Image(std::size_t size) {
  Bytes image(size);
  for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + i / 256 + 1);
  return image;
}

// A loader that programmed the image, padded with zeros, and nothing else.
FakeVerifyingLoader Wrote(const Bytes& image, bool boot_bit) {
  FakeVerifyingLoader loader;
  const std::size_t pages = (image.size() + 255) / 256;
  std::fill_n(loader.flash.begin(), pages * 256, 0);
  for (std::size_t i = 0; i < image.size(); ++i) loader.flash[i] = image[i];
  std::fill_n(loader.page_writes.begin(), pages, 1);
  loader.boot_bit = boot_bit;
  return loader;
}

TEST(VerifiedEnd, HoldsOnlyForTheImageInTheFlashAndTheBootBitAsTheOutcomeSays) {
  const Bytes short_image = Image(600);
  const Bytes full_image = Image(512 * 256);
  const Bytes empty;
  DownloadResult verified;
  verified.verified = true;
  DownloadResult failed;
  failed.outcome = DownloadOutcome::StreamFailed;
  failed.fault = TransferFault::NoDone;
  struct Case {
    const char* name;
    const Bytes& image;
    DownloadResult result;
    bool boot_bit;
    std::function<void(FakeVerifyingLoader&)> change;
    std::string problem;  // a part of it; empty when the end holds
  };
  const Case cases[] = {
      {"a short image, verified", short_image, verified, false, {}, ""},
      {"a full image, verified, the bit set", full_image, verified, true, {}, ""},
      {"a failure with the bit clear", short_image, failed, false, {}, ""},
      {"a failure after every page, the bit clear", full_image, failed, false, {}, ""},
      {"a failure with the bit set", full_image, failed, true, {}, "the boot bit is set"},
      {"a success not verified", short_image, DownloadResult{}, false, {}, "not verified"},
      {"a byte of page 1 differs", short_image, verified, false,
       [](auto& l) { l.flash[300] ^= 0x01; }, "page 1 of 3"},
      {"the last page not padded with zeros", short_image, verified, false,
       [](auto& l) { l.flash[700] = 0xFF; }, "page 2 of 3"},
      {"a page programmed beyond the image", short_image, verified, false,
       [](auto& l) { l.page_writes[3] = 1; }, "page 3 was programmed"},
      {"the bit set for a short image", short_image, verified, true, {}, "boot bit set"},
      {"a full image without the bit", full_image, verified, false, {}, "boot bit clear"},
      {"a success for an empty image", empty, verified, false, {}, "0 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeVerifyingLoader loader = Wrote(c.image, c.boot_bit);
    if (c.change) c.change(loader);
    const std::string problem = CheckVerifiedEnd(c.image, c.result, loader);
    if (c.problem.empty()) {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
  }
}

}  // namespace
}  // namespace tilmo::fuzz
