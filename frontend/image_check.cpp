// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/image_check.h"

#include "frontend/load_file.h"
#include "platform/file_read.h"
#include "protocol/flash_geometry.h"

namespace tilmo {

// Tests the file's kind before its size and stops at the first refusal; nullopt stands both for a
// size that fits and for one that could not be read.
std::optional<CommandOutcome> CheckImage(const std::string& file) {
  if (!FileExists(file)) return CommandOutcome::NoFile;
  const std::optional<std::uintmax_t> size = platform::FileSize(file);
  if (!size) return std::nullopt;
  if (*size == 0) return CommandOutcome::EmptyFile;
  if (!FitsFlash(*size)) return CommandOutcome::FileTooLarge;
  return std::nullopt;
}

}  // namespace tilmo
