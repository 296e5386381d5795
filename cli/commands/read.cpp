// SPDX-License-Identifier: GPL-2.0-or-later
// `read`: the whole flash into a file, through the agent. Nothing on the calculator changes; it
// starts afterwards as it would have before.
#include <CLI/CLI.hpp>

#include "cli/command.h"
#include "cli/flash_copy.h"
#include "cli/help_format.h"
#include "cli/session.h"
#include "platform/port_example.h"
#include "protocol/agent_read.h"
#include "protocol/flash_geometry.h"

namespace tilmo::cli {

namespace {

class ReadCommand final : public Command {
 public:
  // CLI11 keeps references to force_ and file_ and fills them during the parse, so both have their
  // final values only once Run is called. FILE is required, so Run needs no check for a missing
  // name.
  explicit ReadCommand(CLI::App& app)
      : command_(app.add_subcommand(
            "read",
            "Reads the calculator's whole flash (128 KiB) into FILE. Every page is checked by "
            "its CRC, and FILE is written only when all came back whole; nothing on the "
            "calculator changes. Takes some 12 seconds.")) {
    AddSessionOptions(*command_, options_);
    command_->add_flag("--force", force_, "replaces FILE where it exists");
    command_->add_option("FILE", file_, "where the copy of the flash goes")->required();
    command_->footer(
        ExamplesFooter({"read old.bin", std::string("read --port ") +
                                            platform::SerialPortExample() + " --force old.bin"}));
  }

  bool Chosen() const override { return command_->parsed(); }

  int Run(const CommandContext& context) override {
    Session session("read", context, options_.json, options_.quiet);
    // An empty refusal means the target will do. Asking before the port is opened spares the user
    // a whole read whose result could not be saved.
    std::string refusal = CheckCopyTarget("the file", file_, {}, options_.trace, force_);
    TraceFile trace;
    // The trace is opened only once the target has passed, so a refused FILE leaves no trace
    // behind.
    if (refusal.empty()) refusal = OpenTrace(options_.trace, file_, trace);
    if (!refusal.empty()) return session.Finish(Failed(Ending::Usage, refusal, refusal));
    // Connect returns a report only when it fails; an empty optional means that the agent can be
    // asked.
    if (const std::optional<Report> failure = session.Connect(options_.port, trace)) {
      return session.Finish(*failure);
    }
    ReadProgress progress(session.Display(), "reading the flash");
    const FlashReadResult read = ReadFlashThroughAgent(session.IO(), 0, kFlashPages, progress);
    // The progress display is closed before the outcome is reported, on failure as on success.
    session.Display().Finish();
    // A failed read goes in here too: Run does not look at the result itself, and the report that
    // comes back covers both cases.
    return session.Finish(SaveFlashCopy(read, "the file", file_, force_));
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
