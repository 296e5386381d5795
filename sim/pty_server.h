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

// Offers the calculator as a serial port: a pseudo-terminal in raw mode whose slave is reached
// through a symlink at `link_path`. A session starts when the host opens the slave and ends
// when it closes it. The destructor stops the session and removes the symlink. Throws
// std::runtime_error when the terminal or the link cannot be made.
class PtyServer {
 public:
  PtyServer(VirtualCalculator& calculator, std::string link_path, bool once = true);
  ~PtyServer();
  PtyServer(const PtyServer&) = delete;
  PtyServer& operator=(const PtyServer&) = delete;

  std::string Path() const { return link_path_; }
  std::string SlavePath() const { return slave_path_; }
  std::optional<Summary> WaitForSession(std::chrono::milliseconds limit);
  bool Finished() const;
  void Stop();

 private:
  void Run();
  bool OpenTerminal();
  // Until the host opens the terminal, or a stop (false).
  bool AwaitHost();
  // Until the host closes the terminal (bounded), or a stop.
  void AwaitHostGone();

  VirtualCalculator& calculator_;
  std::string link_path_;
  std::string slave_path_;
  bool once_;
  UniqueFd master_;
  StopEvent stop_;
  SessionResults results_;
  std::thread thread_;
};

}  // namespace tilmo::sim
