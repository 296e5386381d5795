// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/file_read.h"

#include <windows.h>

#include "platform/win32/last_error.h"

namespace tilmo::platform {

namespace {

// Opened for its attributes alone, by the same ANSI name as the read opens: a name of the
// user's code page outside ASCII finds the same file. Attribute access passes another
// program's exclusive hold, and a directory opens too, to be told apart.
ScopedHandle OpenForStatus(const std::string& path) {
  return ScopedHandle(::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

}  // namespace

bool IsRegularFile(const std::string& path) {
  if (path.empty()) return false;
  const ScopedHandle file = OpenForStatus(path);
  if (!file || ::GetFileType(file.Get()) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileInformationByHandle(file.Get(), &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::optional<std::uintmax_t> FileSize(const std::string& path) {
  const ScopedHandle file = OpenForStatus(path);
  LARGE_INTEGER size{};
  if (!file || !::GetFileSizeEx(file.Get(), &size)) return std::nullopt;
  return static_cast<std::uintmax_t>(size.QuadPart);
}

std::string FullPath(const std::string& path) {
  std::string full(MAX_PATH, '\0');
  for (;;) {
    const DWORD length =
        ::GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return path;
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);  // the size asked for, its terminator included
  }
}

std::error_code ReadWholeFile(const std::string& path, std::string& content) {
  content.clear();
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::make_error_code(std::errc::is_a_directory);
  }
  // Share mode 0: nobody else may hold the file while it is read, and a file another program
  // holds fails at once.
  const ScopedHandle file(::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return LastError();
  if (::GetFileType(file.Get()) != FILE_TYPE_DISK) {
    return std::make_error_code(std::errc::invalid_argument);
  }
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.Get(), &size)) return LastError();
  content.resize(static_cast<std::size_t>(size.QuadPart));
  std::size_t got = 0;
  while (got < content.size()) {
    DWORD n = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(content.size() - got, 1 << 20));
    if (!::ReadFile(file.Get(), content.data() + got, wanted, &n, nullptr)) return LastError();
    if (n == 0) break;  // the file shrank since its size was read
    got += n;
  }
  content.resize(got);
  return {};
}

}  // namespace tilmo::platform
