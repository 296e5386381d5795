// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <optional>
#include <string>

#include "cli/report.h"
#include "frontend/outcome_messages.h"
#include "protocol/download.h"

namespace tilmo::cli {

// What the client asks of an image before it wakes a calculator: the front end's checks (a
// regular file, not empty, not too large), then the whole file read, then that it is plainly a
// raw image and not a file to make one from; for a download (`partial_allowed` says whether
// --partial was given) also that it fills the flash. The refusal, or the bytes.
struct CheckedImage {
  std::optional<Report> refusal;          // its lines and its status; the image's bytes otherwise
  std::optional<OutcomeMessage> message;  // the system's message of a refusal that has one
  ImageRead read;
};

enum class ImageUse { Download, Compare };

CheckedImage CheckClientImage(const std::string& file, ImageUse use, bool partial_allowed);

}  // namespace tilmo::cli
