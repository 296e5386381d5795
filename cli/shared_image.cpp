// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/shared_image.h"

#include "frontend/load_file.h"

namespace tilmo::cli {

// Loads the file under the lock, so downloads asking at the same moment wait and then copy the one
// stored result, error included.
ImageRead SharedImage::Bytes() {
  const std::lock_guard lock(mutex_);
  if (!read_) read_ = LoadFileAsString(file_);
  return *read_;
}

}  // namespace tilmo::cli
