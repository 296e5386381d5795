// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "protocol/download.h"

namespace tilmo::cli {

// The image of several downloads at once. The file is read when the first download's loader
// runs, once: reading holds the file exclusively, so that downloads reading it each for itself
// would find it in use by one another. Every download gets its own copy (the page stream pads
// its own); a file that could not be read fails each download that asks, with the same error.
class SharedImage {
 public:
  explicit SharedImage(std::string file) : file_(std::move(file)) {}
  // An image read already, before any download began.
  explicit SharedImage(ImageRead read) : read_(std::move(read)) {}

  // The image's bytes, or why it could not be read.
  ImageRead Bytes();

 private:
  std::mutex mutex_;
  std::string file_;
  std::optional<ImageRead> read_;
};

}  // namespace tilmo::cli
