// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/shared_image.h"

#include "frontend/load_file.h"

namespace tilmo::cli {

TAB SharedImage::Bytes() {
  const std::lock_guard lock(mutex_);
  if (!bytes_ && !error_) {
    try {
      const std::string content = LoadFileAsString(file_);
      bytes_.emplace(content.begin(), content.end());
    } catch (const FileOpenError&) {
      error_ = std::current_exception();
    }
  }
  if (error_) std::rethrow_exception(error_);
  return *bytes_;
}

}  // namespace tilmo::cli
