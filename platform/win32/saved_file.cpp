// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/saved_file.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace tilmo::platform {

namespace {

// Saves bytes by writing them to a temporary file beside the target, flushing it, and moving it
// onto the final name. An error at any step skips the later ones and deletes the temporary file.
std::error_code LastError() {
  return {static_cast<int>(::GetLastError()), std::system_category()};
}

}  // namespace

std::error_code SaveFileWhole(const std::string& path, std::span<const std::uint8_t> bytes,
                              bool replace) {
  // Process and thread ids keep simultaneous saves to one path apart.
  const std::string temp = path + "." + std::to_string(::GetCurrentProcessId()) + "." +
                           std::to_string(::GetCurrentThreadId()) + ".tmp";
  HANDLE file = ::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  std::error_code error;
  std::size_t done = 0;
  while (!error && done < bytes.size()) {
    DWORD wrote = 0;
    // WriteFile takes a 32-bit count, so large data goes in pieces: 2.5 MiB needs at least three
    // writes.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
    if (!::WriteFile(file, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) {
      error = LastError();
    }
    done += wrote;
  }
  if (!error && !::FlushFileBuffers(file)) error = LastError();
  ::CloseHandle(file);
  // The handle shares nothing, so it had to be closed before the move.
  if (!error) {
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!::MoveFileExA(temp.c_str(), path.c_str(), flags)) {
      // Both codes mean the name is taken.
      error = ::GetLastError() == ERROR_ALREADY_EXISTS || ::GetLastError() == ERROR_FILE_EXISTS
                  ? std::make_error_code(std::errc::file_exists)
                  : LastError();
    }
  }
  if (error) ::DeleteFileA(temp.c_str());
  return error;
}

}  // namespace tilmo::platform
