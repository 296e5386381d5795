#pragma once

#include <optional>
#include <string>

#include "protocol/download_outcome.h"

namespace tilmo::cli {

// The checks the Download command makes of the image before it connects, in its order: a
// regular file (after following links), not empty, not larger than the loader takes. The
// client makes them before it chooses a port or touches a trace file. The refusal's outcome,
// or nothing for a usable image.
std::optional<DownloadOutcome> CheckImage(const std::string& file);

}  // namespace tilmo::cli
