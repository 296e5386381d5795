// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

namespace tilmo {

// A control's place in the dialog's client area, in pixels at 96 dpi.
struct ControlRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const ControlRect&) const = default;
};

// The client area as designed, and where the window's frame goes until the settings say
// otherwise.
inline constexpr int kClientWidth = 315;
inline constexpr int kClientHeight = 173;
inline constexpr int kDesignedLeft = 195;
inline constexpr int kDesignedTop = 111;

// The controls that keep their designed place whatever the window's size.
inline constexpr ControlRect kLabel22Place{0, 8, 52, 13};
inline constexpr ControlRect kComboBox1Place{56, 8, 145, 21};
inline constexpr ControlRect kLabel32Place{32, 40, 16, 13};
inline constexpr ControlRect kComboBox4Place{56, 40, 145, 21};
inline constexpr ControlRect kButton14Place{208, 40, 75, 25};
inline constexpr ControlRect kButton15Place{112, 72, 75, 25};

// The controls anchored to the window's edges.
struct AnchoredPlaces {
  ControlRect label33;
  ControlRect progress_bar3;
  ControlRect button1;
};

// Where the anchored controls go in a client area of the given size: the status line and the
// progress bar keep their left and top edges and widen with the window (never below a width of
// zero); the Close button keeps its distance from the lower right corner.
AnchoredPlaces AnchoredControlPlaces(int client_width, int client_height);

// How often the connection list is refreshed, in milliseconds.
inline constexpr int kTimer1Interval = 1000;

}  // namespace tilmo
