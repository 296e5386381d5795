// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <optional>
#include <string>

#include "cli/exit_codes.h"
#include "protocol/download.h"

namespace tilmo::cli {

// How a command, or one port's download, ended: the row of the exit-status table, the outcome
// in one line and, for a failure, the cause it carries up to the lines and the JSON result.
struct Report {
  Ending ending = Ending::Internal;
  int signal = 0;        // with Ending::Stopped: the signal that asked for it
  std::string summary;   // "sent in N seconds", the system's message, the stop, the refusal
  std::string cause;     // why it failed, where the client knows more than the summary says
  double seconds = 0.0;  // from the open of the channel to its close
  // download: what it got done, when it ran to its end
  std::optional<DownloadResult> result;
  int pages_read = 0;        // read, verify, a backup
  int pages_differing = -1;  // verify only

  int ExitStatus() const { return cli::ExitStatus(ending, signal); }
};

// A failure with its line and its cause.
inline Report Failed(Ending ending, std::string summary, std::string cause) {
  Report report;
  report.ending = ending;
  report.summary = std::move(summary);
  report.cause = std::move(cause);
  return report;
}

// Ended by a stop request: the line is the cause.
inline Report Stopped(int signal, const std::string& summary) {
  Report report = Failed(Ending::Stopped, summary, summary);
  report.signal = signal;
  return report;
}

}  // namespace tilmo::cli
