// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

namespace tilmo {

// A system error code as a user may look it up: its symbolic name and the system's text, such
// as "EIO: Input/output error".
std::string OsErrorText(int error);

}  // namespace tilmo
