// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tilmo::test {

// The emulator's side of a named pipe, held by the test: one instance of "\\.\pipe\NAME",
// byte stream both ways, small buffers so that a client's large write must wait for reads.
class NamedPipeServer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit NamedPipeServer(std::string name, DWORD buffer_size = 4096)
      : name_(std::move(name)),
        pipe_(::CreateNamedPipeA(("\\\\.\\pipe\\" + name_).c_str(), PIPE_ACCESS_DUPLEX,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, buffer_size,
                                 buffer_size, 0, nullptr)) {}
  ~NamedPipeServer() { HangUp(); }
  NamedPipeServer(const NamedPipeServer&) = delete;
  NamedPipeServer& operator=(const NamedPipeServer&) = delete;

  const std::string& Name() const { return name_; }
  bool Offered() const { return pipe_ != INVALID_HANDLE_VALUE; }
  // After a client opened its end: true once the pipe is connected.
  bool Accept() {
    return ::ConnectNamedPipe(pipe_, nullptr) || ::GetLastError() == ERROR_PIPE_CONNECTED;
  }
  HANDLE Handle() const { return pipe_; }

  bool Send(const std::string& bytes) {
    DWORD written = 0;
    return ::WriteFile(pipe_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
  }
  // Whatever arrives until `count` bytes came or `limit` passed.
  std::string Receive(std::size_t count, Clock::duration limit = std::chrono::seconds(5)) {
    std::string got;
    const auto end = Clock::now() + limit;
    while (got.size() < count && Clock::now() < end) {
      DWORD waiting = 0;
      if (!::PeekNamedPipe(pipe_, nullptr, 0, nullptr, &waiting, nullptr)) break;
      if (waiting == 0) {
        ::Sleep(1);
        continue;
      }
      char buffer[4096];
      DWORD n = 0;
      const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(
          {sizeof buffer, count - got.size(), static_cast<std::size_t>(waiting)}));
      if (!::ReadFile(pipe_, buffer, wanted, &n, nullptr)) break;
      got.append(buffer, n);
    }
    return got;
  }
  // Waits for the client to let its end go, passing over bytes that still arrive: true when it
  // did within `limit`.
  bool WaitForEnd(Clock::duration limit = std::chrono::seconds(5)) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      DWORD waiting = 0;
      if (!::PeekNamedPipe(pipe_, nullptr, 0, nullptr, &waiting, nullptr)) return true;
      if (waiting == 0) {
        ::Sleep(1);
        continue;
      }
      char buffer[4096];
      DWORD n = 0;
      if (!::ReadFile(pipe_, buffer, std::min<DWORD>(waiting, sizeof buffer), &n, nullptr)) {
        return true;
      }
    }
    return false;
  }
  void HangUp() {
    if (pipe_ == INVALID_HANDLE_VALUE) return;
    ::CloseHandle(pipe_);
    pipe_ = INVALID_HANDLE_VALUE;
  }

 private:
  std::string name_;
  HANDLE pipe_;
};

// A far end that never stops talking, from its own thread, until it is destroyed or the
// client's end goes away.
class PipeFlood {
 public:
  explicit PipeFlood(HANDLE pipe) : thread_([this, pipe] { Run(pipe); }) {}
  ~PipeFlood() {
    stop_ = true;
    thread_.join();
  }
  PipeFlood(const PipeFlood&) = delete;
  PipeFlood& operator=(const PipeFlood&) = delete;

 private:
  void Run(HANDLE pipe) {
    const std::vector<char> chunk(512, 'x');
    DWORD written = 0;
    while (!stop_ &&
           ::WriteFile(pipe, chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr)) {
    }
  }

  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A pipe name of the emulator pattern that no other test process uses.
inline std::string UniquePipeName(const char* what) {
  static std::atomic<int> counter{0};
  return "CV01-" + std::string(what) + "-" + std::to_string(::GetCurrentProcessId()) + "-" +
         std::to_string(counter++);
}

}  // namespace tilmo::test
