// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/stop_signals.h"

#include <signal.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <csignal>
#include <cstdint>

namespace tilmo::platform {

namespace {

// Repeats closer than this to the first signal are the same request: a terminal's Ctrl-C
// reaches every process of the job, and a wrapper such as timeout passes it on once more.
constexpr std::int64_t kSameRequestMs = 250;

// A handler can reach nothing but lock-free statics: the one piece of process-wide state,
// written only by the handler and by StopSignals.
volatile std::sig_atomic_t received = 0;
std::atomic<std::int64_t> first_ms{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

constexpr int kStopSignals[] = {SIGINT, SIGTERM};

std::int64_t MonotonicMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);  // async-signal-safe
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

extern "C" void Record(int signal) {
  const std::int64_t now = MonotonicMs();
  if (received == 0) {
    first_ms = now;
    received = signal;
    return;
  }
  if (now - first_ms < kSameRequestMs) return;
  // Asked again while the clean-up runs: end at once, as the signal would have.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

struct StopSignals::Previous {
  struct sigaction actions[2]{};
};

StopSignals::StopSignals() : previous_(std::make_unique<Previous>()) {
  received = 0;
  struct sigaction action {};
  action.sa_handler = &Record;
  sigemptyset(&action.sa_mask);
  for (const int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
  // No SA_RESTART: a wait in a system call comes back early and the caller looks at the flag.
  action.sa_flags = 0;
  for (int i = 0; i < 2; ++i) ::sigaction(kStopSignals[i], &action, &previous_->actions[i]);
}

StopSignals::~StopSignals() {
  for (int i = 0; i < 2; ++i) ::sigaction(kStopSignals[i], &previous_->actions[i], nullptr);
}

int StopSignals::Received() {
  return received;
}

std::string SignalName(int signal) {
  const char* abbreviation = ::sigabbrev_np(signal);
  return abbreviation != nullptr ? std::string("SIG") + abbreviation
                                 : "signal " + std::to_string(signal);
}

}  // namespace tilmo::platform
