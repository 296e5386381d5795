// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "sim/fd_wait.h"
#include "sim/session_results.h"
#include "sim/summary.h"
#include "sim/unique_fd.h"
#include "sim/virtual_calculator.h"

namespace tilmo::sim {

// Offers the calculator as an emulator pipe: a Unix-domain stream socket named `name` in the
// per-user emulator directory, served one session at a time on a background thread. The
// destructor stops the session and removes the socket. Throws std::runtime_error when the
// socket cannot be set up (directory owned by someone else, name in use, ...).
class PipeServer {
 public:
  PipeServer(VirtualCalculator& calculator, std::string name, bool once = true);
  ~PipeServer();
  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;

  std::string Path() const { return path_; }
  // The summary of the next session to end, or nothing when none ended within the limit.
  std::optional<Summary> WaitForSession(std::chrono::milliseconds limit);
  // True once a server with once = true has served its session (or failed).
  bool Finished() const;
  void Stop();

 private:
  void Run();
  // Accepts the waiting host and serves it; nothing when the accept failed.
  std::optional<Summary> ServeCaller();
  void AwaitHostGone(const UniqueFd& connection) const;

  VirtualCalculator& calculator_;
  std::string path_;
  bool once_;
  UniqueFd listener_;
  StopEvent stop_;
  SessionResults results_;
  std::thread thread_;
};

}  // namespace tilmo::sim
