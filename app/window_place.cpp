// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/window_place.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tilmo {

namespace {

// The strip at the top of a frame that the user grabs to move the window.
constexpr std::int64_t kTitleBarHeight = 30;

// Stored values are any 32-bit integers: sums of two of them are done in 64 bits.
using Wide = std::int64_t;

// The lower bound wins where the range is empty (a screen smaller than what must fit).
Wide Clamp(Wide value, Wide low, Wide high) {
  return std::max(low, std::min(value, high));
}

// How far a point lies outside an area, along both axes.
Wide DistanceOutside(Wide x, Wide y, const ScreenRect& area) {
  const Wide left = area.left;
  const Wide top = area.top;
  const Wide right = left + area.width;
  const Wide bottom = top + area.height;
  const Wide dx = x < left ? left - x : (x >= right ? x - right + 1 : 0);
  const Wide dy = y < top ? top - y : (y >= bottom ? y - bottom + 1 : 0);
  return dx + dy;
}

}  // namespace

ScreenRect PlaceFrame(const StoredFrame& stored, const ScreenRect& designed,
                      const std::vector<ScreenRect>& screens) {
  if (screens.empty()) return designed;
  Wide widest = 0;
  Wide tallest = 0;
  for (const ScreenRect& screen : screens) {
    widest = std::max<Wide>(widest, screen.width);
    tallest = std::max<Wide>(tallest, screen.height);
  }
  const Wide designed_width = designed.width;
  const Wide designed_height = designed.height;
  Wide width = Clamp(stored.width, designed_width, std::max(designed_width, widest));
  Wide height = Clamp(stored.height, designed_height, std::max(designed_height, tallest));

  const Wide middle = Wide{stored.left} + width / 2;
  const ScreenRect* screen = &screens.front();
  Wide nearest = std::numeric_limits<Wide>::max();
  for (const ScreenRect& candidate : screens) {
    const Wide distance = DistanceOutside(middle, stored.top, candidate);
    if (distance < nearest) {
      nearest = distance;
      screen = &candidate;
    }
  }

  width = std::min(width, std::max(designed_width, Wide{screen->width}));
  height = std::min(height, std::max(designed_height, Wide{screen->height}));
  const Wide screen_left = screen->left;
  const Wide screen_top = screen->top;
  const Wide half = width - width / 2;  // at least half of the title bar stays on the screen
  const Wide left = Clamp(stored.left, screen_left - width / 2, screen_left + screen->width - half);
  const Wide top = Clamp(stored.top, screen_top, screen_top + screen->height - kTitleBarHeight);
  // Every value is now within a screen's size of that screen's corner.
  return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(width),
          static_cast<int>(height)};
}

}  // namespace tilmo
