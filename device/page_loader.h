// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>

namespace tilmo {

inline constexpr std::uint32_t kPageLoaderAddress = 0x00200B40;
inline constexpr std::size_t kPageLoaderSize = 304;

// The device-side page loader, assembled from page_loader.s beside this file.
extern const std::array<std::uint8_t, kPageLoaderSize> PageLoaderImage;

}  // namespace tilmo
