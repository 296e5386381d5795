// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/latency_advice.h"

namespace tilmo::cli {

namespace {
// Two direction changes a page: the page out, its reply back, each held up to the timer.
constexpr int kWaitsPerPage = 2;
constexpr int kFullImagePages = 512;
}  // namespace

std::string LatencyTimerWarning(const LatencyTimer& timer) {
  if (timer.ms <= 1) return {};
  const int full_image_s = (timer.ms * kWaitsPerPage * kFullImagePages + 500) / 1000;
  const std::string file = timer.file.string();
  return "the USB adapter holds replies up to " + std::to_string(timer.ms) + " ms (" + file +
         "): two waits a page, about " + std::to_string(full_image_s) +
         " s for a full image; as root: echo 1 > " + file;
}

}  // namespace tilmo::cli
