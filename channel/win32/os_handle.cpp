// SPDX-License-Identifier: GPL-2.0-or-later
#include <windows.h>

#include <cerrno>

#include "channel/os_handle.h"

namespace tilmo {

namespace {
// A peer that has not taken a single byte for this long is taken as gone.
constexpr DWORD kWriteStallMs = 5000;

HANDLE AsHandle(THandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// The channel reads a failed write's cause from errno; here it carries the system's code.
std::int64_t Failed(DWORD error) {
  errno = static_cast<int>(error);
  return -1;
}

// Closes an event when it goes.
class ScopedEvent {
 public:
  ScopedEvent() : event_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~ScopedEvent() {
    if (event_ != nullptr) ::CloseHandle(event_);
  }
  ScopedEvent(const ScopedEvent&) = delete;
  ScopedEvent& operator=(const ScopedEvent&) = delete;
  HANDLE Get() const { return event_; }

 private:
  HANDLE event_;
};

}  // namespace

// One write with an overlapped record: a handle opened for overlapped use (an emulator's pipe)
// may wait at most the stall limit for a peer that stopped reading, then the write is called
// off; on a synchronous handle (a serial port) the call simply returns when it is done.
std::int64_t OsWrite(THandle handle, std::span<const std::uint8_t> bytes) {
  const ScopedEvent done;
  if (done.Get() == nullptr) return Failed(::GetLastError());
  OVERLAPPED overlapped{};
  overlapped.hEvent = done.Get();
  const auto count = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), MAXDWORD));
  DWORD written = 0;
  if (::WriteFile(AsHandle(handle), bytes.data(), count, &written, &overlapped)) return written;
  const DWORD error = ::GetLastError();
  if (error != ERROR_IO_PENDING) return Failed(error);
  if (::WaitForSingleObject(done.Get(), kWriteStallMs) != WAIT_OBJECT_0) {
    ::CancelIoEx(AsHandle(handle), &overlapped);
    // The write must be over before its record goes. Bytes it left in the pipe's buffer are no
    // sign of a reader: the peer is taken as gone all the same.
    ::GetOverlappedResult(AsHandle(handle), &overlapped, &written, TRUE);
    return Failed(WAIT_TIMEOUT);
  }
  if (!::GetOverlappedResult(AsHandle(handle), &overlapped, &written, FALSE)) {
    return Failed(::GetLastError());
  }
  return written;
}

void OsCloseHandle(THandle handle) {
  ::CloseHandle(AsHandle(handle));
}

}  // namespace tilmo
