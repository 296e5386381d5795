// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tilmo {

// The loader answers no page of a full image's last: it sets the boot bit and resets. A loader
// that lost bytes of that page is just as silent, waiting for the rest of its 257 bytes. Probe
// bytes tell the two apart, sent one at a time after the silence: a probe that completes a
// waiting loader's frame must make a checksum that cannot match, so that the loader refuses
// the page (and takes it again) instead of programming a wrong one and starting it.

// The first probe, for one lost byte: a byte that is neither in the page nor its checksum (the
// XOR of the frame the loader then holds is the lost byte XORed with the probe). None when the
// page and checksum hold all 256 values.
std::optional<std::uint8_t> ProbeByteFor(std::span<const std::uint8_t> page, std::uint8_t checksum);

// The second probe, for two lost bytes a and b at any two places of the frame (the page and its
// checksum): the frame completed by `first` and this byte matches only if this byte equals
// a ^ b ^ first, so a safe byte is outside that set for every pair. None when the pairs of the
// frame cover every value, as those of a page of random bytes do.
std::optional<std::uint8_t> SecondProbeByteFor(std::span<const std::uint8_t> page,
                                               std::uint8_t checksum, std::uint8_t first);

}  // namespace tilmo
