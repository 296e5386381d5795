// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>

namespace tilmo {

// The verifying page loader: uploaded to and started at kPageLoaderAddress like the first one.
inline constexpr std::size_t kVerifyingLoaderSize = 728;

// The device-side verifying loader, assembled from verifying_loader.s beside this file.
extern const std::array<std::uint8_t, kVerifyingLoaderSize> VerifyingLoaderImage;

}  // namespace tilmo
