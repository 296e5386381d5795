// SPDX-License-Identifier: GPL-2.0-or-later
#include "channel/port_sharers.h"

namespace tilmo {

// A serial port is opened for one program at a time here: a second opener is refused at the
// open, which says so itself.
std::string OtherOpenerOf(const std::string&) {
  return {};
}

}  // namespace tilmo
