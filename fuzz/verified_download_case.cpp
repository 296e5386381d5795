// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuzz/verified_download_case.h"

#include <vector>

namespace tilmo::fuzz {

// Runs one download from a fuzz input: its first byte sets the image, the old flash and the
// emulator, the rest the line faults of the far end that answers the host through the callback.
VerifiedDownloadCase RunVerifiedDownloadCase(ImageFiles& images,
                                             std::span<const std::uint8_t> input,
                                             LineBudget budget) {
  VerifiedDownloadCase run;
  const std::uint8_t options = input[0];
  const bool emulator = (options & kHangUpEndsSession) != 0;
  run.image = &images.Get(options);
  std::vector<std::uint8_t> old_flash;
  if ((options & kOlderSystem) != 0) {
    // Unlike any image the input can pick: the noise image, inverted.
    old_flash = images.Get(ImageSelector(kSizeFullImage, 2)).bytes;
    // A copy is inverted; the image itself stays as it was.
    for (std::uint8_t& byte : old_flash) byte ^= 0xFF;
  }
  // The far end copies old_flash into its loader, so the local may go.
  run.device = std::make_unique<VerifiedFarEnd>(input.subspan(1), old_flash, emulator);
  VerifiedFarEnd& device = *run.device;
  run.run = RunHostDownload(
      run.image->path,
      [&device](test::ScriptedChannel& far, std::span<const std::uint8_t> bytes) {
        device.Take(far, bytes);
      },
      budget, emulator, PageLoaderKind::Verifying);
  return run;
}

}  // namespace tilmo::fuzz
