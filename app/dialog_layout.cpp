// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/dialog_layout.h"

#include <algorithm>

namespace tilmo {

// Shifts or stretches the designed places by the growth over 315x173: at 415x193 the bar is 413
// wide and the button's corner is at 337, 168.
AnchoredPlaces AnchoredControlPlaces(int client_width, int client_height) {
  const int wider = client_width - kClientWidth;
  const int taller = client_height - kClientHeight;
  return {
      {0, 104, std::max(304 + wider, 0), 13},
      {0, 120, std::max(313 + wider, 0), 16},
      {237 + wider, 148 + taller, 75, 25},
  };
}

}  // namespace tilmo
