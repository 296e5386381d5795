// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tilmo {

// A file that is plainly not a raw image: what it is, and how a raw image is made from it.
struct ForeignFormat {
  std::string name;    // "an Intel HEX file"
  std::string advice;  // make a raw image with "objcopy -I ihex -O binary FILE os.bin"
};

// What `bytes` (a file's start; a few KiB suffice) are when they are plainly no raw image:
// an ELF executable, Intel HEX, Motorola S-records, or text. A raw image is the flash's bytes
// as they are, and some of them are always outside printable text.
std::optional<ForeignFormat> ForeignFormatOf(std::span<const std::uint8_t> bytes,
                                             const std::string& file);

}  // namespace tilmo
