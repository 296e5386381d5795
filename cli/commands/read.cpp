// SPDX-License-Identifier: GPL-2.0-or-later
// `read`: the whole flash into a file. Nothing on the calculator changes, and it is left in its
// boot monitor, ready for a download.
#include <CLI/CLI.hpp>

#include "cli/command.h"
#include "cli/flash_copy.h"
#include "cli/session.h"

namespace tilmo::cli {

namespace {

class ReadCommand final : public Command {
 public:
  explicit ReadCommand(CLI::App& app)
      : command_(app.add_subcommand(
            "read",
            "Reads the calculator's whole flash (128 KiB, 512 pages) into FILE, through the boot "
            "monitor, each page twice. Nothing on the calculator changes; it stays in its boot "
            "monitor, ready for a download. Takes some 90 seconds at 115200 baud.")) {
    AddSessionOptions(*command_, options_);
    command_->add_flag("--force", force_, "replaces FILE where it exists");
    command_->add_option("FILE", file_, "where the copy of the flash goes")->required();
  }

  bool Chosen() const override { return command_->parsed(); }

  int Run(const CommandContext& context) override {
    Session session("read", context, options_.json, options_.quiet);
    std::string refusal = CheckCopyTarget("the file", file_, {}, force_);
    TraceFile trace;
    if (refusal.empty()) refusal = OpenTrace(options_.trace, file_, trace);
    if (!refusal.empty()) return session.Finish(Failed(Ending::Usage, refusal, refusal));
    if (const std::optional<Report> failure = session.Connect(options_.port, trace)) {
      return session.Finish(*failure);
    }
    return session.Finish(
        SaveFlashCopy(session.IO(), "the file", file_, force_, session.Display()));
  }

 private:
  CLI::App* command_;
  SessionOptions options_;
  std::string file_;
  bool force_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeReadCommand(CLI::App& app) {
  return std::make_unique<ReadCommand>(app);
}

}  // namespace tilmo::cli
