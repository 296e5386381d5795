// SPDX-License-Identifier: GPL-2.0-or-later
// Stands in for a calculator emulator on Windows: offers "\\.\pipe\NAME" and carries the bytes
// between its one client and a COM port (behind which the tests put the virtual calculator),
// until either side ends; then lets both go, so that the client sees the emulator's end.
//   pipe_relay.exe [PIPE [COM [SECONDS]]]     defaults: CV01 COM9 120
// Prints "offered \\.\pipe\NAME" once a client may connect, and one line on how it ended.
// Exit status 0 when the client or the calculator ended the session, 1 otherwise.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "channel/serial_io.h"

namespace {

// One handle, closed when it goes.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE Get() const { return handle_; }
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  void Close() {
    if (Valid()) ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// Waits up to `limit_ms` for an overlapped call that `started` began; gives it up after that.
bool Finish(HANDLE handle, OVERLAPPED& overlapped, BOOL started, DWORD& count, DWORD limit_ms) {
  if (!started && ::GetLastError() != ERROR_IO_PENDING) return false;
  if (::WaitForSingleObject(overlapped.hEvent, limit_ms) != WAIT_OBJECT_0) {
    ::CancelIo(handle);
    ::GetOverlappedResult(handle, &overlapped, &count, TRUE);
    return false;
  }
  return ::GetOverlappedResult(handle, &overlapped, &count, FALSE) != 0;
}

// The server end of the pipe, open for overlapped use so that every wait on it has a limit.
class PipeEnd {
 public:
  explicit PipeEnd(const std::string& path)
      : pipe_(::CreateNamedPipeA(path.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 65536, 65536,
                                 0, nullptr)),
        event_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

  bool Offered() const { return pipe_.Valid() && event_.Valid(); }
  bool Accept(DWORD limit_ms) {
    OVERLAPPED overlapped = Fresh();
    if (::ConnectNamedPipe(pipe_.Get(), &overlapped)) return true;
    if (::GetLastError() == ERROR_PIPE_CONNECTED) return true;
    DWORD unused = 0;
    return Finish(pipe_.Get(), overlapped, FALSE, unused, limit_ms);
  }
  // The bytes waiting, at most `size`: 0 when none, -1 when the client let its end go.
  long Take(char* data, DWORD size) {
    DWORD waiting = 0;
    if (!::PeekNamedPipe(pipe_.Get(), nullptr, 0, nullptr, &waiting, nullptr)) return -1;
    if (waiting == 0) return 0;
    OVERLAPPED overlapped = Fresh();
    DWORD n = 0;
    const BOOL started =
        ::ReadFile(pipe_.Get(), data, waiting < size ? waiting : size, &n, &overlapped);
    return Finish(pipe_.Get(), overlapped, started, n, 5000) ? static_cast<long>(n) : -1;
  }
  bool Give(const char* data, DWORD size) {
    while (size > 0) {
      OVERLAPPED overlapped = Fresh();
      DWORD n = 0;
      const BOOL started = ::WriteFile(pipe_.Get(), data, size, &n, &overlapped);
      if (!Finish(pipe_.Get(), overlapped, started, n, 5000) || n == 0) return false;
      data += n;
      size -= n;
    }
    return true;
  }
  // The client's next read finds the pipe broken: the emulator went away.
  void HangUp() { pipe_.Close(); }

 private:
  OVERLAPPED Fresh() {
    ::ResetEvent(event_.Get());
    OVERLAPPED overlapped{};
    overlapped.hEvent = event_.Get();
    return overlapped;
  }

  Handle pipe_;
  Handle event_;
};

// The COM port as the serial channel sets it up (raw, 115200 8N1, no flow control), then with
// reads that return at once with what is buffered and writes that end within 5 s.
std::unique_ptr<tilmo::TRS232IO> OpenPort(const std::string& name) {
  auto port = std::make_unique<tilmo::TRS232IO>();
  if (!port->Open(name)) return nullptr;
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.WriteTotalTimeoutConstant = 5000;
  ::SetCommTimeouts(reinterpret_cast<HANDLE>(port->Handle()), &timeouts);
  return port;
}

bool WriteAll(HANDLE port, const char* data, DWORD size) {
  while (size > 0) {
    DWORD n = 0;
    if (!::WriteFile(port, data, size, &n, nullptr) || n == 0) return false;
    data += n;
    size -= n;
  }
  return true;
}

enum class End { ClientClosed, CalculatorHungUp, WriteRefused, TimeUp };

const char* Describe(End end) {
  switch (end) {
    case End::ClientClosed:
      return "the client closed the pipe";
    case End::CalculatorHungUp:
      return "the calculator's line hung up";
    case End::WriteRefused:
      return "the calculator's line refused a write";
    case End::TimeUp:
      break;
  }
  return "time is up";
}

struct Totals {
  unsigned long to_calculator = 0;
  unsigned long to_client = 0;
};

// Carries bytes both ways until one side ends or the time is up; says which.
End Relay(PipeEnd& pipe, HANDLE port, ULONGLONG deadline, Totals& totals) {
  char buffer[4096];
  while (::GetTickCount64() < deadline) {
    bool moved = false;
    const long from_client = pipe.Take(buffer, sizeof buffer);
    if (from_client < 0) return End::ClientClosed;
    if (from_client > 0) {
      if (!WriteAll(port, buffer, static_cast<DWORD>(from_client))) return End::WriteRefused;
      totals.to_calculator += static_cast<unsigned long>(from_client);
      moved = true;
    }
    DWORD from_calculator = 0;
    if (!::ReadFile(port, buffer, sizeof buffer, &from_calculator, nullptr)) {
      return End::CalculatorHungUp;
    }
    if (from_calculator > 0) {
      if (!pipe.Give(buffer, from_calculator)) return End::ClientClosed;
      totals.to_client += from_calculator;
      moved = true;
    }
    if (!moved) ::Sleep(1);
  }
  return End::TimeUp;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = argc > 1 ? argv[1] : "CV01";
  const std::string com = argc > 2 ? argv[2] : "COM9";
  const DWORD seconds = argc > 3 ? static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)) : 120;
  const ULONGLONG deadline = ::GetTickCount64() + seconds * 1000ULL;

  std::unique_ptr<tilmo::TRS232IO> port = OpenPort(com);
  if (!port) {
    std::printf("cannot open %s: error %lu\n", com.c_str(), ::GetLastError());
    return 1;
  }
  const std::string path = "\\\\.\\pipe\\" + name;
  PipeEnd pipe(path);
  if (!pipe.Offered()) {
    std::printf("cannot offer %s: error %lu\n", path.c_str(), ::GetLastError());
    return 1;
  }
  std::printf("offered %s\n", path.c_str());
  std::fflush(stdout);
  if (!pipe.Accept(seconds * 1000)) {
    std::printf("no client within %lu s\n", seconds);
    return 1;
  }
  Totals totals;
  const End end = Relay(pipe, reinterpret_cast<HANDLE>(port->Handle()), deadline, totals);
  pipe.HangUp();
  port->Close();
  std::printf("%s; %lu bytes to the calculator, %lu to the client\n", Describe(end),
              totals.to_calculator, totals.to_client);
  return end == End::ClientClosed || end == End::CalculatorHungUp ? 0 : 1;
}
