// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "protocol/download.h"
#include "tests/support/fake_verifying_loader.h"

namespace tilmo::fuzz {

// Checks the end of a download with the verifying loader against the calculator behind the
// line, knowing nothing of the host code. A success must be verified, the image (its last page
// padded with zeros) in the flash, no page programmed beyond it, and the boot bit set exactly
// when the image fills all 512 pages; any other outcome must leave the boot bit clear, so that
// the calculator comes back in its boot monitor. No fault of the line excuses anything: that is
// what the loader's checks are for. Empty when the end holds, otherwise what is wrong.
std::string CheckVerifiedEnd(std::span<const std::uint8_t> image, const DownloadResult& result,
                             const test::FakeVerifyingLoader& loader);

}  // namespace tilmo::fuzz
