// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win32/virtual_terminal_output.h"

namespace tilmo::platform {

VirtualTerminalOutput::VirtualTerminalOutput(HANDLE output) : output_(output) {
  if (!::GetConsoleMode(output_, &previous_mode_)) return;
  if ((previous_mode_ & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
    active_ = true;
    return;
  }
  // Consoles before Windows 10 refuse the bit; the mode then stays as it was.
  changed_ = ::SetConsoleMode(output_, previous_mode_ | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  active_ = changed_;
}

VirtualTerminalOutput::~VirtualTerminalOutput() {
  // The console outlives the program: the shell that started it gets its own mode back.
  if (changed_) ::SetConsoleMode(output_, previous_mode_);
}

}  // namespace tilmo::platform
