// SPDX-License-Identifier: GPL-2.0-or-later
#include "channel/os_error.h"

#include <cstring>

namespace tilmo {

std::string OsErrorText(int error) {
  // The C library's name for the number (EIO), where it gives one.
#if defined(__GLIBC__)
  const char* name = strerrorname_np(error);
#else
  const char* name = nullptr;
#endif
  return (name != nullptr ? name : std::to_string(error)) + ": " + std::strerror(error);
}

}  // namespace tilmo
