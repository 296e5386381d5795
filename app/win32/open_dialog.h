// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace tilmo {

// OpenDialog1: the modal open-file dialog of Browse, starting with the file name "*.bin" and
// the one filter "scripts" (*.run;*.dat). The chosen file's full name, or nothing when the
// user cancelled.
std::optional<std::string> RunOpenDialog1(HWND owner);

}  // namespace tilmo
