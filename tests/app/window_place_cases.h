// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <limits>
#include <optional>
#include <vector>

#include "app/window_place.h"

namespace tilmo::test {

// Two screens without window frames: A at 0,0 of 1024 x 768 and B at 1024,-200 of 640 x 480.
inline const std::vector<ScreenRect> kTwoScreens = {{0, 0, 1024, 768}, {1024, -200, 640, 480}};

// The frame of the dialog at its designed place and size, without a window frame.
inline constexpr ScreenRect kDesignedFrame{195, 111, 315, 173};

// The stored left, top, width and height (each missing or any integer, kept as an integer or
// as text) and the frame the window opens with. It always opens at least half on a screen,
// title bar included, no smaller than designed nor larger than its screen.
struct PlaceCase {
  const char* name;
  std::array<std::optional<int>, 4> stored;
  bool as_text;
  ScreenRect frame;
};

inline const std::vector<PlaceCase>& PlaceCases() {
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  static const std::vector<PlaceCase> cases = {
      {"nothing stored", {}, false, {195, 111, 315, 173}},
      {"on screen B", {1100, -100, 400, 300}, false, {1100, -100, 400, 300}},
      {"across both screens", {900, 100, 315, 173}, false, {900, 100, 315, 173}},
      {"half off the left of A", {-157, 300, 315, 173}, false, {-157, 300, 315, 173}},
      {"more off the left of A", {-400, 300, 315, 173}, false, {-157, 300, 315, 173}},
      {"past the right of B", {1600, 0, 315, 173}, false, {1506, 0, 315, 173}},
      {"title bar above A", {100, -50, 315, 173}, false, {100, 0, 315, 173}},
      {"title bar at the bottom of A", {100, 760, 315, 173}, false, {100, 738, 315, 173}},
      {"below B, nearer to it than to A", {1100, 500, 315, 173}, false, {1100, 250, 315, 173}},
      {"smaller than designed", {100, 100, 50, 20}, false, {100, 100, 315, 173}},
      {"20000 x 15000", {0, 0, 20000, 15000}, false, {0, 0, 1024, 768}},
      {"largest integers", {kMax, kMax, kMax, kMax}, false, {1344, 250, 640, 480}},
      {"smallest integers", {kMin, kMin, kMin, kMin}, false, {-157, 0, 315, 173}},
      {"smallest integers as text", {kMin, kMin, kMin, kMin}, true, {-157, 0, 315, 173}},
  };
  return cases;
}

}  // namespace tilmo::test
