// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/image_check.h"

#include "frontend/load_file.h"
#include "platform/file_read.h"
#include "protocol/pages.h"

namespace tilmo {

std::optional<DownloadOutcome> CheckImage(const std::string& file) {
  if (!FileExists(file)) return DownloadOutcome::NoFile;
  const std::optional<std::uintmax_t> size = platform::FileSize(file);
  if (!size) return std::nullopt;
  if (*size == 0) return DownloadOutcome::EmptyFile;
  if (*size > kLoaderCapacity) return DownloadOutcome::FileTooLarge;
  return std::nullopt;
}

}  // namespace tilmo
