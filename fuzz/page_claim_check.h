// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "fuzz/line_transcript.h"

namespace tilmo::fuzz {

// Checks from the line alone, knowing nothing of the host code, that a download the host called
// a success really wrote the image: after the command that starts the page loader, every page
// of the image (the last one padded with zeros) went out whole with its XOR byte, in order,
// and the first "Y" or "X" the host read after it, before it wrote anything else, was a "Y"
// (the loader sends nothing else: other bytes are noise). The last page of a full image may
// instead be followed by no "Y" or "X" to the end: the loader resets rather than answer it.
// Whatever else the host writes in between (repeats, probes) is allowed. It cannot see a byte
// lost or added on the way to the loader. Empty when the claim holds, otherwise what is
// missing.
std::string CheckSuccessClaim(std::span<const std::uint8_t> image, const Transcript& transcript);

}  // namespace tilmo::fuzz
