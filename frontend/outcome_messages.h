// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "frontend/command_outcome.h"

namespace tilmo {

struct OutcomeMessage {
  std::string text;
  std::string caption;
  bool operator==(const OutcomeMessage&) const = default;
};

// The message a download's end shows the user, in the system's own words; none for a success,
// an ignored press or a short preparation read, nor for an image that could not be read, whose
// reader's words each front end shows its own way.
std::optional<OutcomeMessage> MessageFor(CommandOutcome outcome, TransferFault fault);

// "sent in N seconds": whole seconds between two counter readings, always in the plural.
std::string ElapsedText(std::int64_t start, std::int64_t end, std::int64_t ticks_per_second);

}  // namespace tilmo
