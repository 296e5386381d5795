// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/stop_signals.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>

namespace tilmo::platform {

namespace {

// Repeats closer than this to the first request are the same request.
constexpr std::uint64_t kSameRequestMs = 250;

// The console calls the handler on a thread of its own: the one piece of process-wide state,
// written only by the handler and by StopSignals.
std::atomic<int> received{0};
std::atomic<std::uint64_t> first_ms{0};

// Ctrl-C is the interrupt; Ctrl-Break, the console window closing, a logoff or a shutdown ask
// the program to end.
int SignalFor(DWORD event) {
  return event == CTRL_C_EVENT ? SIGINT : SIGTERM;
}

BOOL WINAPI Record(DWORD event) {
  const int signal = SignalFor(event);
  const std::uint64_t now = ::GetTickCount64();
  int none = 0;
  if (received.compare_exchange_strong(none, signal)) {
    first_ms = now;
    return TRUE;
  }
  if (now - first_ms < kSameRequestMs) return TRUE;
  // Asked again while the clean-up runs: end at once, with the status the request stands for.
  std::_Exit(128 + signal);
}

}  // namespace

struct StopSignals::Previous {};

StopSignals::StopSignals() {
  received = 0;
  ::SetConsoleCtrlHandler(&Record, TRUE);
}

StopSignals::~StopSignals() {
  ::SetConsoleCtrlHandler(&Record, FALSE);
}

int StopSignals::Received() {
  return received;
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "signal " + std::to_string(signal);
  }
}

}  // namespace tilmo::platform
