// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/client.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cli/argument_advice.h"
#include "cli/command.h"
#include "cli/escaped_text.h"
#include "cli/exit_codes.h"
#include "cli/help_format.h"
#include "cli/terminal_width.h"
#include "cli/texts.h"

namespace tilmo::cli {

// Every subcommand, one line each, in the order the help lists them: COMMAND(Name) stands for
// MakeNameCommand, which cli/commands/name.cpp defines.
#define TILMO_CLIENT_COMMANDS(COMMAND) \
  COMMAND(List)                        \
  COMMAND(Read)                        \
  COMMAND(Verify)                      \
  COMMAND(Download)

// The one list of names is expanded twice: here into declarations, below into the table of
// factories. COMMAND(Read) declares MakeReadCommand. The declarations stand outside the unnamed
// namespace, since they must refer to functions defined in other files.
#define TILMO_DECLARE_COMMAND(Name) std::unique_ptr<Command> Make##Name##Command(CLI::App& app);
TILMO_CLIENT_COMMANDS(TILMO_DECLARE_COMMAND)
#undef TILMO_DECLARE_COMMAND

namespace {

constexpr char kMoreHelp[] =
    "Each subcommand's options and examples: tilmo-cli SUBCOMMAND --help; the whole story: man "
    "tilmo-cli.";

#define TILMO_LIST_COMMAND(Name) &Make##Name##Command,
// The order here is the order in which RunClient registers the subcommands.
constexpr CommandFactory kCommands[] = {TILMO_CLIENT_COMMANDS(TILMO_LIST_COMMAND)};
#undef TILMO_LIST_COMMAND

}  // namespace

// Registers the commands, tidies the arguments, gives advice, parses, and runs the chosen command,
// in that order: the advice needs the registered names, and the parser must see the tidied
// arguments. A failure on the way ends the run with one line on `err` and an exit status.
int RunClient(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
              bool err_is_terminal, StopQuery stop_requested, Answers answers) {
  // Named, so that the usage line shows the program's name rather than the path it ran from.
  CLI::App app{"tilmo-cli: writes an operating-system image into a calculator's flash.",
               "tilmo-cli"};
  // The parse errors are the client's own lines, below.
  app.failure_message([](const CLI::App*, const CLI::Error&) { return std::string(); });
  app.formatter(std::make_shared<HelpFormat>(TerminalColumns()));
  app.set_version_flag("-V,--version", "tilmo-cli " TILMO_VERSION);
  app.require_subcommand(1, 1);
  app.footer(std::string(kMoreHelp) + "\n\n" + ExitCodeHelp());

  // The parser writes option values straight into the command objects, so they must stay where
  // they are until Run(); behind unique_ptr they do not move when the vector grows.
  std::vector<std::unique_ptr<Command>> commands;
  for (const CommandFactory make : kCommands) commands.push_back(make(app));
  std::vector<std::string> names;
  // The filter that accepts everything is needed, as without one the library returns just the
  // subcommands already parsed, and nothing has been parsed yet.
  for (const CLI::App* subcommand : app.get_subcommands([](const CLI::App*) { return true; }))
    names.push_back(subcommand->get_name());

  // Skips the program's name; with argc at 0 the range is empty and argv is not read.
  std::vector<std::string> args =
      NormalisedArguments(std::vector<std::string>(argv + std::min(argc, 1), argv + argc), names);
  if (const std::string advice = ArgumentAdvice(args, names); !advice.empty()) {
    err << EscapedText(kProgramPrefix + advice) << '\n';
    return ExitStatus(Ending::Usage);
  }
  const std::string chosen = ChosenSubcommand(args, names);
  try {
    // The parser takes them last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    // Help and version requests also arrive as exceptions, with exit code 0, and exit() prints
    // them to `out`. For real errors it adds no message of its own, because the failure message
    // set above is empty.
    if (app.exit(error, out, err) == 0) return ExitStatus(Ending::Success);
    err << EscapedText(kProgramPrefix + ParseErrorText(error.what(), chosen)) << '\n';
    return ExitStatus(Ending::Usage);
  }
  // Calling an empty std::function throws, so the wrapper answers 0 when no stop query was given.
  const CommandContext context{out, err, err_is_terminal,
                               [stop_requested] { return stop_requested ? stop_requested() : 0; },
                               answers};
  try {
    for (const std::unique_ptr<Command>& command : commands) {
      if (command->Chosen()) return command->Run(context);
    }
    // Reached when no command reports itself chosen.
    return ExitStatus(Ending::Usage);
  } catch (const std::exception& error) {
    err << EscapedText(kProgramPrefix + std::string(error.what())) << '\n';
    return ExitStatus(Ending::Internal);
  }
}

}  // namespace tilmo::cli
