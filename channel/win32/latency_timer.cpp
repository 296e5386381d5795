// SPDX-License-Identifier: GPL-2.0-or-later
#include "channel/latency_timer.h"

namespace tilmo {

// Windows keeps an adapter's latency in its driver's own settings, out of the tool's reach.
std::optional<LatencyTimer> ReadLatencyTimer(const std::string& /*name*/,
                                             const std::filesystem::path& /*sysfs*/) {
  return std::nullopt;
}

}  // namespace tilmo
