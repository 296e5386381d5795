// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <vector>

namespace tilmo {

// A window's outer place and size as the settings keep them: any four integers.
struct StoredFrame {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// A rectangle on the desktop, in pixels: its top left corner and its size.
struct ScreenRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const ScreenRect&) const = default;
};

// The frame a window of the designed frame takes for a stored one, given the screens' usable
// areas: no smaller than designed, no larger than the screen it goes to (unless that screen is
// smaller than designed), and placed so that its title bar lies on that screen from top to
// bottom and for at least half its width. The screen is the one nearest to the middle of the
// stored title bar. Without screens: the designed frame.
ScreenRect PlaceFrame(const StoredFrame& stored, const ScreenRect& designed,
                      const std::vector<ScreenRect>& screens);

}  // namespace tilmo
