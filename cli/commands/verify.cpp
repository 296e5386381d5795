// SPDX-License-Identifier: GPL-2.0-or-later
// `verify`: does the calculator hold this image? It only reads: nothing on the calculator
// changes, and it is left in its boot monitor, ready for a download.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <vector>

#include "cli/command.h"
#include "cli/flash_copy.h"
#include "cli/session.h"
#include "cli/texts.h"
#include "frontend/image_check.h"
#include "frontend/load_file.h"
#include "frontend/outcome_messages.h"
#include "protocol/flash_geometry.h"
#include "protocol/padded_image.h"

namespace tilmo::cli {

namespace {

class VerifyCommand final : public Command {
 public:
  explicit VerifyCommand(CLI::App& app)
      : command_(app.add_subcommand(
            "verify",
            "Reads the pages that IMAGE covers (padded with zeros to a whole page, as a download "
            "writes them) and says whether the calculator holds exactly that image, and if not "
            "which pages differ. Exit status 0 only when every page matches.")) {
    AddSessionOptions(*command_, options_);
    command_->add_option("IMAGE", file_, "the image file to compare with")->required();
  }

  bool Chosen() const override { return command_->parsed(); }

  int Run(const CommandContext& context) override {
    Session session("verify", context, options_.json, options_.quiet);
    if (const std::optional<CommandOutcome> refusal = CheckImage(file_)) {
      const auto message = MessageFor(*refusal, TransferFault::None);
      return session.Finish(Failed(
          EndingFor(*refusal), message ? message->caption + ": " + message->text : file_, file_));
    }
    const ImageRead image = LoadFileAsString(file_);
    if (!image.error.empty()) {
      return session.Finish(Failed(Ending::FileOpenError, image.error, image.error));
    }
    TraceFile trace;
    if (const std::string refusal = OpenTrace(options_.trace, file_, trace); !refusal.empty()) {
      return session.Finish(Failed(Ending::Usage, refusal, refusal));
    }
    if (const std::optional<Report> failure = session.Connect(options_.port, trace)) {
      return session.Finish(*failure);
    }
    return session.Finish(Compare(session, image.bytes));
  }

 private:
  // Reads the pages the image covers and compares them with it.
  Report Compare(Session& session, const TAB& image) const {
    const TAB padded = PadToPages(image);
    const int pages = static_cast<int>(padded.size() / kPageSize);
    ReadDisplay& display = session.Display();
    const FlashReadResult read = ReadFlash(session.IO(), 0, pages, [&display](int done, int total) {
      display.Page("verifying", done, total);
    });
    if (read.fault != FlashReadFault::None) return ReadFailure(read);
    // A page that differs is read once more before it is reported, so that the line cannot
    // make a difference that the flash does not hold.
    std::vector<int> differing;
    for (int page = 0; page < pages; ++page) {
      const auto offset = static_cast<std::ptrdiff_t>(page) * kPageSize;
      const auto expected = padded.begin() + offset;
      if (std::equal(expected, expected + kPageSize, read.bytes.begin() + offset)) continue;
      const FlashReadResult again = ReadFlash(session.IO(), page, 1, {});
      if (again.fault != FlashReadFault::None) {
        Report failure = ReadFailure(again);
        failure.pages_read = read.pages_read;
        return failure;
      }
      if (!std::equal(expected, expected + kPageSize, again.bytes.begin())) {
        differing.push_back(page);
      }
    }
    Report report;
    report.pages_read = read.pages_read;
    report.pages_differing = static_cast<int>(differing.size());
    if (differing.empty()) {
      report.ending = Ending::Success;
      report.summary = HoldsImageText(file_, pages);
      return report;
    }
    report.ending = Ending::ImageDiffers;
    report.summary = PagesDifferText(differing, pages, file_);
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
