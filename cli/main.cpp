#include <unistd.h>

#include <iostream>

#include "cli/client.h"
#include "cli/process_start.h"
#include "cli/stop_signals.h"

int main(int argc, char** argv) {
  tilmo::cli::OpenMissingStandardStreams();
  tilmo::cli::IgnoreBrokenPipes();
  const tilmo::cli::StopSignals stop_signals;
  return tilmo::cli::RunClient(argc, argv, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1,
                               &tilmo::cli::StopSignals::Received);
}
