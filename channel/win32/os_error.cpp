// SPDX-License-Identifier: GPL-2.0-or-later
#include <windows.h>

#include <string>

#include "channel/os_error.h"

namespace tilmo {

// The channel keeps the system's error codes (GetLastError) here: "error 109: The pipe has
// been ended."
std::string OsErrorText(int error) {
  char* text = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 && text != nullptr ? std::string(text, length) : "";
  if (text != nullptr) ::LocalFree(text);
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  const std::string head = "error " + std::to_string(error);
  return message.empty() ? head : head + ": " + message;
}

}  // namespace tilmo
