// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>

#include "fuzz/host_download_run.h"
#include "fuzz/verified_far_end.h"

namespace tilmo::fuzz {

// Bit 7 of a verified download input's first byte: the flash holds an older system rather than
// being erased, so that a page left unwritten shows. Bits 0-5 pick the image (host_images.h),
// bit 6 an emulator (kHangUpEndsSession), which hangs up once the new system starts.
inline constexpr std::uint8_t kOlderSystem = 0x80;

using VerifiedDownloadCase = DownloadCase<VerifiedFarEnd>;

// Runs the input (not empty) with the verifying loader: its first byte picks the image and the
// calculator, the rest are the line's faults (line_faults.h).
VerifiedDownloadCase RunVerifiedDownloadCase(ImageFiles& images,
                                             std::span<const std::uint8_t> input,
                                             LineBudget budget);

}  // namespace tilmo::fuzz
