// SPDX-License-Identifier: GPL-2.0-or-later
#include <windows.h>

#include <algorithm>

#include "channel/clock.h"
#include "channel/connection_name.h"
#include "channel/pipe_io.h"
#include "channel/read_deadline.h"
#include "channel/win32/pipe_path.h"

namespace tilmo {

namespace {

HANDLE AsHandle(THandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// The emulator closed its end, or was never connected to this one.
bool IsHangUp(DWORD error) {
  return error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED;
}

// One read on the pipe's overlapped handle: it ends as soon as a byte is there (at once for
// bytes already waiting), or is called off after `wait_ms` with nothing got. Waiting on the
// read's event, not polling, keeps a silent line from costing processor time.
bool ReadOrWait(HANDLE pipe, std::uint8_t* data, DWORD count, DWORD wait_ms, DWORD& got) {
  got = 0;
  OVERLAPPED overlapped{};
  overlapped.hEvent = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (overlapped.hEvent == nullptr) return false;
  bool ok = ::ReadFile(pipe, data, count, &got, &overlapped) != 0;
  if (!ok && ::GetLastError() == ERROR_IO_PENDING) {
    if (::WaitForSingleObject(overlapped.hEvent, wait_ms) != WAIT_OBJECT_0) {
      ::CancelIoEx(pipe, &overlapped);
    }
    // The read must be over before its record goes; one that ended as it was called off keeps
    // what it got.
    ok = ::GetOverlappedResult(pipe, &overlapped, &got, TRUE) != 0;
    if (!ok && ::GetLastError() == ERROR_OPERATION_ABORTED) {
      ok = true;
      got = 0;
    }
  }
  const DWORD error = ::GetLastError();
  ::CloseHandle(overlapped.hEvent);
  ::SetLastError(error);
  return ok;
}

// Whole milliseconds up to the deadline, and one more, so that the next reading is past it.
DWORD WaitMs(const ReadDeadline& deadline, std::int64_t now) {
  const std::int64_t ticks = deadline.Remaining(now);
  return static_cast<DWORD>((ticks * 1000 + PerfFrequency - 1) / PerfFrequency + 1);
}

}  // namespace

std::string PipePath(const std::string& name) {
  return "\\\\.\\pipe\\" + name;
}

HANDLE ConnectPipe(const std::string& name) {
  if (!IsPlainPipeName(name)) return INVALID_HANDLE_VALUE;
  // Exclusive; overlapped so that writes have a time limit; identification only, so that
  // whoever offers the pipe cannot act as this user. Fails at once when every instance is busy.
  return ::CreateFileA(
      PipePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
      FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
}

std::unique_ptr<TPipeIO> TPipeIO::Adopt(OsHandle stream) {
  auto io = std::make_unique<TPipeIO>();
  if (stream.Valid()) io->TakeHandle(std::move(stream));
  return io;
}

bool TPipeIO::Open(const std::string& name) {
  Close();
  if (name.empty()) return IsOpen();
  HANDLE pipe = ConnectPipe(name);
  if (pipe == INVALID_HANDLE_VALUE) {
    // A missing pipe or one whose every instance is busy: the system's word, with no cause of
    // the connection list's own to name.
    const DWORD error = IsPlainPipeName(name) ? ::GetLastError() : 0;
    RecordObstacle({ConnectionObstacle::What::Unknown, PipePath(name),
                    error != 0 ? std::error_code(static_cast<int>(error), std::system_category())
                               : std::error_code()});
    return false;
  }
  TakeHandle(OsHandle(reinterpret_cast<THandle>(pipe)));
  return IsOpen();
}

std::int64_t TPipeIO::WriteSome(std::span<const std::uint8_t> bytes) {
  // The pipe's handle is overlapped: the common write gives up on an emulator that stopped
  // reading.
  return TIOObject::WriteSome(bytes);
}

std::int32_t TPipeIO::Read(std::span<std::uint8_t> buffer, Timeout timeout) {
  if (!IsOpen() || buffer.empty()) return 0;
  const auto count = static_cast<std::int32_t>(buffer.size());
  std::int32_t got = 0;
  ReadDeadline deadline(timeout, PerfFrequency);
  // A read that fails ends the connection: the emulator hung up, or the pipe broke.
  const auto lost = [this] {
    const DWORD error = ::GetLastError();
    if (IsHangUp(error)) {
      RecordEnd(ChannelEnd::HungUp);
    } else {
      RecordEnd(ChannelEnd::ReadFailed, static_cast<int>(error));
    }
    ReleaseHandle();
  };
  for (;;) {
    DWORD waiting = 0;
    bool polled = true;
    if (!::PeekNamedPipe(AsHandle(Handle()), nullptr, 0, nullptr, &waiting, nullptr)) {
      const DWORD error = ::GetLastError();
      if (IsHangUp(error)) {
        RecordEnd(ChannelEnd::HungUp);
        ReleaseHandle();
        return got;
      }
      waiting = 0;  // any other failure counts as nothing waiting
      polled = false;
    }
    // Never more than is missing: the rest stays in the pipe for the next read.
    const DWORD wanted = std::min<DWORD>(waiting, static_cast<DWORD>(count - got));
    if (wanted > 0) {
      DWORD n = 0;
      if (!ReadOrWait(AsHandle(Handle()), buffer.data() + got, wanted, 0, n)) {
        lost();
        return got;
      }
      got += static_cast<std::int32_t>(n);
      if (got == count) return count;
    }
    const std::int64_t now = PerfCounter();
    if (!deadline.Started()) deadline.Start(now);
    if (deadline.Passed(now)) return got;
    if (wanted > 0) continue;
    if (!polled) {
      ::Sleep(1);  // a pipe that cannot be asked is asked again, not read blind
      continue;
    }
    // Nothing waiting: wait for the next byte on the pipe itself, until the deadline.
    DWORD n = 0;
    if (!ReadOrWait(AsHandle(Handle()), buffer.data() + got, 1, WaitMs(deadline, now), n)) {
      lost();
      return got;
    }
    got += static_cast<std::int32_t>(n);
    if (got == count) return count;
  }
}

}  // namespace tilmo
