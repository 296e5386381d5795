// SPDX-License-Identifier: GPL-2.0-or-later
// `verify`: does the calculator hold this image? The agent compares each page's CRC-32 with the
// image's: nothing on the calculator changes, and it then starts as it would have before.
#include <CLI/CLI.hpp>

#include "cli/command.h"
#include "cli/flash_copy.h"
#include "cli/help_format.h"
#include "cli/image_refusal.h"
#include "cli/session.h"
#include "cli/texts.h"
#include "platform/port_example.h"
#include "protocol/agent_read.h"

namespace tilmo::cli {

namespace {

class VerifyCommand final : public Command {
 public:
  explicit VerifyCommand(CLI::App& app)
      : command_(app.add_subcommand(
            "verify",
            "Says whether the calculator holds IMAGE, and if not which pages differ. Each page "
            "IMAGE covers is compared by its CRC-32; nothing on the calculator changes. Exit "
            "status 0 only when every page matches.")) {
    AddSessionOptions(*command_, options_);
    command_->add_option("IMAGE", file_, "the image to compare with")->required();
    command_->footer(
        ExamplesFooter({"verify os.bin", std::string("verify --port ") +
                                             platform::SerialPortExample() + " --json os.bin"}));
  }

  bool Chosen() const override { return command_->parsed(); }

  int Run(const CommandContext& context) override {
    Session session("verify", context, options_.json, options_.quiet);
    // The image is checked before the trace and the port are touched, so an unusable file is
    // reported without a calculator connected. The refusal is already a complete report and goes
    // out as it is.
    const CheckedImage image = CheckClientImage(file_, ImageUse::Compare, true);
    if (image.refusal) return session.Finish(*image.refusal);
    TraceFile trace;
    // Here the refusal is plain text, empty when all is well; it becomes a usage failure before
    // any connection is tried.
    if (const std::string refusal = OpenTrace(options_.trace, file_, trace); !refusal.empty()) {
      return session.Finish(Failed(Ending::Usage, refusal, refusal));
    }
    if (const std::optional<Report> failure = session.Connect(options_.port, trace)) {
      return session.Finish(*failure);
    }
    return session.Finish(Compare(session, image.read.bytes));
  }

 private:
  // Compares the image with the flash by the agent's CRC-32 of each page it covers.
  Report Compare(Session& session, const TAB& image) const {
    ReadProgress progress(session.Display(), "verifying");
    const AgentCompareReport compared = CompareThroughAgent(session.IO(), image, progress);
    session.Display().Finish();
    // The fault has to be looked at before the list of differing pages. A comparison that broke
    // off may have found no difference so far, and its empty list would otherwise be reported as a
    // match.
    if (compared.fault != TransferFault::None) {
      // Only the fault is carried over into an otherwise default AgentRead, so that a broken
      // comparison is worded by the same ReadFailure that serves failed reads.
      AgentRead failed;
      failed.fault = compared.fault;
      return ReadFailure(AsFlashRead(failed, session.IO(), 0));
    }
    Report report;
    report.pages_read = compared.pages;
    // Both counts are set before the outcome is chosen, so a match reports them too, with 0 pages
    // differing.
    report.pages_differing = static_cast<int>(compared.differing.size());
    if (compared.differing.empty()) {
      report.ending = Ending::Success;
      report.summary = HoldsImageText(file_, compared.pages);
      return report;
    }
    // A difference has an ending of its own, apart from a transfer fault, so a caller can tell a
    // calculator that holds something else from one that could not be compared.
    report.ending = Ending::ImageDiffers;
    report.summary = PagesDifferText(compared.differing, compared.pages, file_);
    report.cause = HoldsSomethingElseText(file_);
    return report;
  }

  CLI::App* command_;
  SessionOptions options_;
  std::string file_;
};

}  // namespace

std::unique_ptr<Command> MakeVerifyCommand(CLI::App& app) {
  return std::make_unique<VerifyCommand>(app);
}

}  // namespace tilmo::cli
