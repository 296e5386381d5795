// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

namespace tilmo::test {

// The COM port the serial channel opens and the one joined back to back with it that the test
// holds (TILMO_TEST_COM and TILMO_TEST_FAR_COM, given by serial_over_pty.sh); empty when the
// test runs without such a pair.
inline std::string ComPortFromEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}
inline std::string TestCom() {
  return ComPortFromEnv("TILMO_TEST_COM");
}
inline std::string TestFarCom() {
  return ComPortFromEnv("TILMO_TEST_FAR_COM");
}

// The far end: a port read and written as it is, reads returning at once.
class FarPort {
 public:
  using Clock = std::chrono::steady_clock;

  explicit FarPort(const std::string& name)
      : port_(::CreateFileA(("\\\\.\\" + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr)) {
    if (port_ == INVALID_HANDLE_VALUE) return;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ::GetCommState(port_, &dcb);
    dcb.BaudRate = CBR_115200;
    dcb.fBinary = TRUE;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    ::SetCommState(port_, &dcb);
    COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, 0};
    ::SetCommTimeouts(port_, &timeouts);
  }
  ~FarPort() {
    if (port_ != INVALID_HANDLE_VALUE) ::CloseHandle(port_);
  }
  FarPort(const FarPort&) = delete;
  FarPort& operator=(const FarPort&) = delete;

  bool Open() const { return port_ != INVALID_HANDLE_VALUE; }
  bool Send(const std::string& bytes) {
    DWORD written = 0;
    return ::WriteFile(port_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
  }
  // Whatever arrives until `count` bytes came or `limit` passed.
  std::string Receive(std::size_t count, Clock::duration limit = std::chrono::seconds(5)) {
    std::string got;
    const auto end = Clock::now() + limit;
    while (got.size() < count && Clock::now() < end) {
      char buffer[4096];
      DWORD n = 0;
      const auto wanted = static_cast<DWORD>(std::min(sizeof buffer, count - got.size()));
      if (!::ReadFile(port_, buffer, wanted, &n, nullptr)) break;
      if (n == 0) ::Sleep(1);
      got.append(buffer, n);
    }
    return got;
  }

 private:
  HANDLE port_;
};

}  // namespace tilmo::test
