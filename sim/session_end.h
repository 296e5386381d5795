// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <ostream>
#include <string_view>

namespace tilmo::sim {

// Why a session (or one run of the chip within it) ended.
enum class SessionEnd {
  None,     // not ended (yet)
  Reset,    // the chip reset with non-volatile bit 1 set: it boots the new system
  Reboot,   // the chip reset without it: back in the boot monitor, the session goes on
  Closed,   // the host closed the pipe or the terminal
  Hangup,   // a fault hung up the line
  Dropped,  // a fault closed the line from the calculator's side, cleanly (an emulator that died)
  Stopped,  // the calculator was stopped
  Error,    // the session ended with no reason given
};

// The word the summary uses ("" for None).
constexpr std::string_view EndText(SessionEnd end) {
  switch (end) {
    case SessionEnd::None:
      return "";
    case SessionEnd::Reset:
      return "reset";
    case SessionEnd::Reboot:
      return "reboot";
    case SessionEnd::Closed:
      return "closed";
    case SessionEnd::Hangup:
      return "hangup";
    case SessionEnd::Dropped:
      return "dropped";
    case SessionEnd::Stopped:
      return "stopped";
    case SessionEnd::Error:
      return "error";
  }
  return "error";
}

inline std::ostream& operator<<(std::ostream& out, SessionEnd end) {
  return out << EndText(end);
}

}  // namespace tilmo::sim
