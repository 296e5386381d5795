// SPDX-License-Identifier: GPL-2.0-or-later
#include <iostream>

#include "cli/client.h"
#include "platform/standard_streams.h"
#include "platform/stop_signals.h"

// Sets up the process before the client runs: standard streams first, then pipes and signals.
// stop_signals outlives RunClient, whose result becomes the exit status.
int main(int argc, char** argv) {
  tilmo::platform::OpenMissingStandardStreams();
  tilmo::platform::IgnoreBrokenPipes();
  const tilmo::platform::StopSignals stop_signals;
  return tilmo::cli::RunClient(argc, argv, std::cout, std::cerr,
                               tilmo::platform::StandardErrorIsTerminal(),
                               &tilmo::platform::StopSignals::Received,
                               {&std::cin, tilmo::platform::StandardInputIsTerminal()});
}
