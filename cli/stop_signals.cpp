#include "cli/stop_signals.h"

#include <string.h>

#include <csignal>

namespace tilmo::cli {

namespace {

// A handler can reach nothing but a static of this type: the one piece of process-wide state,
// written only by the handler and by StopSignals.
volatile std::sig_atomic_t received = 0;

constexpr int kStopSignals[] = {SIGINT, SIGTERM};

extern "C" void Record(int signal) {
  if (received == 0) received = signal;
}

}  // namespace

StopSignals::StopSignals() {
  received = 0;
  struct sigaction action {};
  action.sa_handler = &Record;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait in a system call comes back early and the caller looks at the flag.
  action.sa_flags = SA_RESETHAND;
  for (int i = 0; i < 2; ++i) ::sigaction(kStopSignals[i], &action, &previous_[i]);
}

StopSignals::~StopSignals() {
  for (int i = 0; i < 2; ++i) ::sigaction(kStopSignals[i], &previous_[i], nullptr);
}

int StopSignals::Received() {
  return received;
}

std::string SignalName(int signal) {
  const char* abbreviation = ::sigabbrev_np(signal);
  return abbreviation != nullptr ? std::string("SIG") + abbreviation
                                 : "signal " + std::to_string(signal);
}

}  // namespace tilmo::cli
