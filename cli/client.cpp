// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/client.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/escaped_text.h"
#include "cli/exit_codes.h"
#include "cli/texts.h"

namespace tilmo::cli {

// Every subcommand, one line each, in the order the help lists them: COMMAND(Name) stands for
// MakeNameCommand, which cli/commands/name.cpp defines.
#define TILMO_CLIENT_COMMANDS(COMMAND) \
  COMMAND(List)                        \
  COMMAND(Read)                        \
  COMMAND(Verify)                      \
  COMMAND(Download)

#define TILMO_DECLARE_COMMAND(Name) std::unique_ptr<Command> Make##Name##Command(CLI::App& app);
TILMO_CLIENT_COMMANDS(TILMO_DECLARE_COMMAND)
#undef TILMO_DECLARE_COMMAND

namespace {

#define TILMO_LIST_COMMAND(Name) &Make##Name##Command,
constexpr CommandFactory kCommands[] = {TILMO_CLIENT_COMMANDS(TILMO_LIST_COMMAND)};
#undef TILMO_LIST_COMMAND

}  // namespace

int RunClient(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
              bool err_is_terminal, StopQuery stop_requested, Answers answers) {
  // Named, so that the usage line shows the program's name rather than the path it ran from.
  CLI::App app{"tilmo-cli: writes an operating-system image into a calculator's flash.",
               "tilmo-cli"};
  app.set_version_flag("--version", "tilmo-cli " TILMO_VERSION);
  app.require_subcommand(1, 1);
  app.footer(ExitCodeHelp());

  std::vector<std::unique_ptr<Command>> commands;
  for (const CommandFactory make : kCommands) commands.push_back(make(app));

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return ExitStatus(app.exit(error, out, err) == 0 ? Ending::Success : Ending::Usage);
  }
  const CommandContext context{out, err, err_is_terminal,
                               [stop_requested] { return stop_requested ? stop_requested() : 0; },
                               answers};
  try {
    for (const std::unique_ptr<Command>& command : commands) {
      if (command->Chosen()) return command->Run(context);
    }
    return ExitStatus(Ending::Usage);
  } catch (const std::exception& error) {
    err << EscapedText(kProgramPrefix + std::string(error.what())) << '\n';
    return ExitStatus(Ending::Internal);
  }
}

}  // namespace tilmo::cli
