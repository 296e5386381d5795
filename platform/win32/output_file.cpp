// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/output_file.h"

#include <windows.h>

#include "platform/win32/last_error.h"

namespace tilmo::platform {

struct OutputFile::Handle {
  ScopedHandle file;
};

OutputFile::OutputFile() : handle_(std::make_unique<Handle>()) {}
OutputFile::~OutputFile() = default;
OutputFile::OutputFile(OutputFile&&) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&&) noexcept = default;

std::error_code OutputFile::Open(const std::string& path) {
  // Shared for reading, so that the user can follow the file while it grows.
  ScopedHandle file(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return LastError();
  if (!handle_) handle_ = std::make_unique<Handle>();
  handle_->file = std::move(file);
  return {};
}

bool OutputFile::IsOpen() const {
  return handle_ && handle_->file;
}

bool OutputFile::Is(const std::string& path) const {
  if (!IsOpen()) return false;
  // Opened for no access at all, so that a file held unshared is still compared.
  const ScopedHandle named(::CreateFileA(path.c_str(), 0,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  return named && ::GetFileInformationByHandle(named.Get(), &a) &&
         ::GetFileInformationByHandle(handle_->file.Get(), &b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

std::error_code OutputFile::TruncateRegular() {
  if (!IsOpen()) return std::make_error_code(std::errc::bad_file_descriptor);
  HANDLE file = handle_->file.Get();
  if (::GetFileType(file) != FILE_TYPE_DISK) return {};
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !::SetEndOfFile(file)) {
    return LastError();
  }
  return {};
}

// Disk files take every write at once; a pipe that no one drains blocks the write, which only
// a trace named as such a pipe can meet.
std::error_code OutputFile::WriteAll(std::string_view bytes, int /*stall_ms*/) {
  if (!IsOpen()) return std::make_error_code(std::errc::bad_file_descriptor);
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD n = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
    if (!::WriteFile(handle_->file.Get(), bytes.data() + done, wanted, &n, nullptr)) {
      return LastError();
    }
    if (n == 0) return std::make_error_code(std::errc::io_error);
    done += n;
  }
  return {};
}

}  // namespace tilmo::platform
