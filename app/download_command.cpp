// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/download_command.h"

#include <optional>

#include "app/recent_files.h"
#include "channel/clock.h"
#include "frontend/image_check.h"
#include "frontend/load_file.h"
#include "frontend/messages.h"
#include "frontend/outcome_messages.h"
#include "protocol/download.h"

namespace tilmo {

namespace {

// "sent 3/128KB": the pages confirmed before the one in flight, in whole KiB, of the padded
// image.
std::string PageStatusText(int confirmed_pages, int pages) {
  return "sent " + std::to_string(confirmed_pages / 4) + "/" + std::to_string(pages / 4) + "KB";
}

// The page stream on the dialog: the bar and the status line follow each page, and the
// window's events run once per page sent, so that it repaints and its timer ticks.
class ViewProgress final : public DownloadProgress {
 public:
  explicit ViewProgress(DownloadView& view) : view_(view) {}
  void OnProgress(const ProgressEvent& event) override {
    switch (event.kind) {
      case ProgressEvent::Kind::Stage:
        return;
      case ProgressEvent::Kind::StreamStarted:
        view_.SetProgressMax(ProgressMaximum(event.pages));
        return;
      case ProgressEvent::Kind::PageSent:
        view_.SetProgressPosition(event.page);
        view_.SetStatus(PageStatusText(event.page, event.pages));
        view_.ProcessMessages();
        return;
    }
  }

 private:
  DownloadView& view_;
};

// The status line at the end: the elapsed time, what a short image leaves undone, or that the
// download failed with what it had written by then. A classic "sent" over a serial line whose
// last page could not be probed says no more than the loader's answers do (see the README).
std::string FinalStatus(const DownloadResult& result, const std::string& elapsed) {
  if (result.outcome == DownloadOutcome::Success) {
    if (result.restarted) return elapsed;
    return elapsed + "; " + std::to_string(result.pages_confirmed) +
           " pages written, not restarted";
  }
  if (result.pages_confirmed == 0) return kDownloadFailed;
  std::string status = std::string(kDownloadFailed) + ": " +
                       std::to_string(result.pages_confirmed) + " of " +
                       std::to_string(result.pages_total) + " pages written";
  if (result.may_have_restarted) status += "; it may have restarted into a damaged system";
  return status;
}

}  // namespace

TDownloadCommand::TDownloadCommand(DownloadView& view, DownloadDeps deps)
    : view_(view), deps_(std::move(deps)) {
  if (!deps_.counter) deps_.counter = &PerfCounter;
  if (deps_.ticks_per_second == 0) deps_.ticks_per_second = PerfFrequency;
  if (!deps_.sleep) deps_.sleep = &SleepMs;
  if (!deps_.open_channel) deps_.open_channel = &TIOObject::OpenIOObject;
}

CommandOutcome TDownloadCommand::Run() {
  if (busy_) return CommandOutcome::Ignored;
  busy_ = true;
  for (const Control control : kControlOrder) view_.SetControlEnabled(control, false);
  // Nothing of the last run may read as this one's result.
  view_.SetProgressPosition(0);
  view_.SetStatus("");
  Ending ending{CommandOutcome::Ignored, {}};
  {
    // Restores the dialog and releases the channel on every way out, exceptions included.
    struct Guard {
      TDownloadCommand& command;
      ~Guard() { command.CleanUp(); }
    } guard{*this};
    ending = Steps();
    view_.SetStatus(ending.status);
  }
  // The window's own error, as for any other failure outside the exchange: the dialog is usable
  // again when it shows.
  if (ending.outcome == CommandOutcome::ImageUnreadable) {
    view_.ShowMessage(ending.image_error, kErrorCaption);
  }
  return ending.outcome;
}

TDownloadCommand::Ending TDownloadCommand::Steps() {
  const std::int64_t start = deps_.counter();
  const std::string file_name = view_.FileText();
  if (const std::optional<CommandOutcome> refusal = CheckImage(file_name)) {
    return Refused(*refusal);
  }

  const RecentFileList before = view_.RecentFiles();
  const RecentFileList recent = WithoutRecentFile(before, file_name);
  if (recent != before) ShowRecentFiles(view_, recent);

  io_ = deps_.open_channel(view_.ConnectionText());
  if (!io_) return Refused(CommandOutcome::NoConnection);
  ShowRecentFiles(view_, WithRecentFile(recent, file_name));

  ViewProgress progress(view_);
  const DownloadResult result = RunDownload(
      *io_, [&file_name] { return LoadFileAsString(file_name); }, progress,
      MonitorClock{deps_.counter, deps_.ticks_per_second, deps_.sleep});
  std::string elapsed;
  if (result.outcome == DownloadOutcome::Success) {
    elapsed = ElapsedText(start, deps_.counter(), deps_.ticks_per_second);
  }
  const CommandOutcome outcome = FromDownload(result.outcome);
  Show(outcome, result.fault);
  return {outcome, FinalStatus(result, elapsed), result.image_error};
}

void TDownloadCommand::Show(CommandOutcome outcome, TransferFault fault) {
  if (const auto message = MessageFor(outcome, fault)) {
    view_.ShowMessage(message->text, message->caption);
  }
}

TDownloadCommand::Ending TDownloadCommand::Refused(CommandOutcome outcome) {
  Show(outcome);
  return {outcome, kDownloadFailed};
}

void TDownloadCommand::CleanUp() {
  busy_ = false;
  for (const Control control : kControlOrder) view_.SetControlEnabled(control, true);
  if (io_) io_->Close();
  io_.reset();
}

}  // namespace tilmo
