// SPDX-License-Identifier: GPL-2.0-or-later
#include "channel/os_error.h"

#include <cstring>

namespace tilmo {

std::string OsErrorText(int error) {
  const char* name = strerrorname_np(error);
  return (name != nullptr ? name : std::to_string(error)) + ": " + std::strerror(error);
}

}  // namespace tilmo
