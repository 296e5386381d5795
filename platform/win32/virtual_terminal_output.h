// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <windows.h>

namespace tilmo::platform {

// An output console switched into processing escape sequences (cursor moves, line clears) for
// as long as this lives, and given back its earlier mode when it goes. A handle that is no
// console (a pipe, a file, the null device), or a console that refuses the mode (older
// Windows), is left as it was.
class VirtualTerminalOutput {
 public:
  explicit VirtualTerminalOutput(HANDLE output);
  ~VirtualTerminalOutput();
  VirtualTerminalOutput(const VirtualTerminalOutput&) = delete;
  VirtualTerminalOutput& operator=(const VirtualTerminalOutput&) = delete;

  // Whether escape sequences written to the handle take effect.
  bool Active() const { return active_; }

 private:
  HANDLE output_;
  DWORD previous_mode_ = 0;
  bool changed_ = false;
  bool active_ = false;
};

}  // namespace tilmo::platform
