// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>

#include "cli/context.h"

namespace CLI {
class App;
}

namespace tilmo::cli {

// One subcommand: it adds itself and its options to the client's arguments when made, and
// runs when the user chose it.
class Command {
 public:
  virtual ~Command() = default;
  virtual bool Chosen() const = 0;
  // Runs it; the exit status, from the exit-status table.
  virtual int Run(const CommandContext& context) = 0;
};

// How each file under cli/commands/ makes its subcommand.
using CommandFactory = std::unique_ptr<Command> (*)(CLI::App& app);

}  // namespace tilmo::cli
