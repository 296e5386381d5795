#include "platform/file_read.h"

#include <windows.h>

#include "platform/win32/last_error.h"

namespace tilmo::platform {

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
