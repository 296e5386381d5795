// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>

#include "fuzz/device_far_end.h"
#include "fuzz/host_download_run.h"
#include "fuzz/host_images.h"

namespace tilmo::fuzz {

// Bit 7 of a host download input's first byte: the calculator behind a faulty line answers, its
// page loader a model (device_far_end.h), and the rest of the input is the line's faults.
// Without it the rest of the input is a reply script, which answers every turn.
inline constexpr std::uint8_t kLoaderBehindLine = 0x80;

using HostDownloadCase = DownloadCase<DeviceFarEnd>;

// Runs the input (not empty): its first byte picks the image and the far end, the rest are
// reply records (reply_script.h) or, with the calculator behind the line, line faults.
HostDownloadCase RunHostDownloadCase(ImageFiles& images, std::span<const std::uint8_t> input,
                                     LineBudget budget);

}  // namespace tilmo::fuzz
