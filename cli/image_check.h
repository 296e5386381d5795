#pragma once

#include <optional>
#include <string>

#include "app/download_command.h"

namespace tilmo::cli {

struct ImageRefusal {
  DownloadOutcome outcome;
  const char* text;  // the Download command's message for it (caption "error")
};

// The checks the Download command makes of the image before it connects, in its order: a
// regular file (after following links), not empty, not larger than the loader takes. The
// client makes them before it chooses a port or touches a trace file.
std::optional<ImageRefusal> CheckImage(const std::string& file);

}  // namespace tilmo::cli
