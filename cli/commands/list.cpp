// SPDX-License-Identifier: GPL-2.0-or-later
// `list`: the system's connections.
#include <CLI/CLI.hpp>

#include "cli/command.h"
#include "cli/connection_listing.h"
#include "cli/exit_codes.h"
#include "cli/help_format.h"
#include "cli/port_filter.h"

namespace tilmo::cli {

namespace {

class ListCommand final : public Command {
 public:
  // The flags and the option are bound to long_, json_ and match_ by reference, and CLI11 writes
  // them while it parses. The object must therefore stay at its address until then;
  // MakeListCommand builds it on the heap for its owner.
  explicit ListCommand(CLI::App& app)
      : command_(app.add_subcommand("list", "Lists the connections, one name a line.")) {
    CLI::Option* long_option = command_->add_flag(
        "--long", long_,
        "with each one's kind, description, USB vendor:product, serial number and driver, "
        "and why you may not open it");
    // Giving --json together with --long is a parse error, so Run never has to choose between the
    // two.
    command_->add_flag("--json", json_, "the same as one JSON array of objects")
        ->excludes(long_option);
    command_
        ->add_option("--match", match_,
                     "only the connections with this USB vendor:product (hex) or serial number")
        ->type_name("VID:PID|SERIAL");
    command_->footer(ExamplesFooter({"list", "list --long", "list --match 0403:6001"}));
  }

  bool Chosen() const override { return command_->parsed(); }

  int Run(const CommandContext& context) override {
    const ListFormat format = json_   ? ListFormat::Json
                              : long_ ? ListFormat::Long
                                      : ListFormat::Names;
    // Finding nothing is no failure: the status is Success however many entries pass the match,
    // even none.
    PrintConnections(Matching(ListConnectionEntries(), match_), format, context.out);
    return ExitStatus(Ending::Success);
  }

 private:
  CLI::App* command_;
  bool long_ = false;
  bool json_ = false;
  std::string match_;
};

}  // namespace

std::unique_ptr<Command> MakeListCommand(CLI::App& app) {
  return std::make_unique<ListCommand>(app);
}

}  // namespace tilmo::cli
