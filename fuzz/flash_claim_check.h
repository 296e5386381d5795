// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/device_far_end.h"
#include "fuzz/page_loader_model.h"

namespace tilmo::fuzz {

// What the calculator makes of a download the host called a success.
struct FlashVerdict {
  std::string problem;             // empty when the claim holds
  std::vector<std::string> notes;  // differences that the line's known limits excuse
};

// Checks a success against the loader's flash, knowing nothing of the host code: every page of
// the image (the last one padded with zeros) is in the flash, the loader programmed no page
// beyond them, and after a full image it set the boot bit and reset. `last_page_confirmed` is
// the host's word that it could tell a loader that reset after the last page from one still
// waiting for some of its bytes; without it the last page and the boot bit are not checked.
// A difference that a fault of the line explains, and that no host can see with this loader,
// is noted instead (see the .cpp for each).
FlashVerdict CheckFlashClaim(std::span<const std::uint8_t> image, const PageLoaderModel* loader,
                             std::span<const StruckFault> struck, bool last_page_confirmed);

}  // namespace tilmo::fuzz
