// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <optional>
#include <string>

#include "frontend/command_outcome.h"

namespace tilmo {

// The checks of the image before any connection, in this order: a regular file (after
// following links), not empty, not larger than the loader takes. The refusal's outcome, or
// nothing for a usable image. A size that cannot be read is left to the read itself.
std::optional<CommandOutcome> CheckImage(const std::string& file);

}  // namespace tilmo
