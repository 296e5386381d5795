// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/port_download.h"

#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>

#include "channel/clock.h"
#include "channel/io_object.h"
#include "channel/latency_timer.h"
#include "cli/flash_copy.h"
#include "cli/latency_advice.h"
#include "cli/result_lines.h"
#include "cli/session.h"
#include "cli/texts.h"
#include "frontend/load_file.h"

namespace tilmo::cli {

namespace {

// What one download over the channel got done; `elapsed` is "sent in N seconds" after a
// success.
struct DownloadRun {
  DownloadResult result;
  std::string elapsed;
  std::optional<Report> backup;  // how the backup went, where one was asked for
  // The system's message of the outcome: shown after the client's lines of the cause, which
  // say what happened and what to do.
  std::optional<OutcomeMessage> message;
};

// Runs the download over the open channel and closes it.
DownloadRun RunOverChannel(std::unique_ptr<TIOObject> io, const PortJob& job,
                           DownloadDisplay& progress, std::int64_t start) {
  DownloadRun session;
  BeforeWriting backup;
  ReadDisplay none(std::cerr, ReadDisplay::Style::None, nullptr, job.port);
  ReadDisplay& shown = job.backup_display ? *job.backup_display : none;
  ReadProgress reading(shown, "reading the flash");
  if (!job.backup.empty()) {
    // The old system is read whole and on the disk before the first write to the calculator.
    backup.keep = [&job, &session, &shown](const FlashReadResult& flash) {
      shown.Finish();
      session.backup = SaveFlashCopy(flash, "the backup file", job.backup, job.replace_backup);
      return session.backup->ending == Ending::Success;
    };
    backup.progress = &reading;
  }
  session.result = RunDownload(
      *io, [&job] { return job.image.Bytes(); }, progress, {}, backup, job.choice);
  if (session.result.outcome == DownloadOutcome::Success) {
    session.elapsed = ElapsedText(start, PerfCounter(), PerfFrequency);
    progress.ShowConfirmed(session.result.pages_confirmed, session.result.pages_total);
  }
  session.message = MessageFor(FromDownload(session.result.outcome), session.result.fault);
  io->Close();
  return session;
}

// The lines that follow a download's end: what the dialog shows in its status line or not at
// all, and why the line went away where the system's own message cannot say it.
Ending Conclude(const std::string& port, bool stopped, const DownloadRun& session,
                std::int64_t received, Report& report, std::ostream& out, std::ostream& err) {
  const DownloadResult& result = session.result;
  if (session.backup && session.backup->ending == Ending::Success) {
    err << kProgramPrefix << BackupSavedText(session.backup->summary) << '\n';
  }
  if (result.outcome == DownloadOutcome::Success) {
    // Standard output gets these lines only on success: the elapsed time reads as one.
    out << session.elapsed << '\n';
    report.summary = session.elapsed;
    if (!result.restarted) {
      // A verified image is in the flash whole, whichever of its pages had to be written.
      const int pages = result.verified ? result.pages_total : result.pages_confirmed;
      out << NotRestartedText(pages) << '\n';
      report.summary += "; " + NotRestartedText(pages);
    }
    // That the last page could not be probed stays in the JSON result and the trace: over a
    // serial line it follows nearly every full image, and carries no news for a reader.
    if (result.verified) {
      const std::string verified = VerifiedText(result);
      out << verified << '\n';
      report.summary += "; " + verified;
    }
    return Ending::Success;
  }
  const CommandOutcome outcome = FromDownload(result.outcome);
  if (outcome == CommandOutcome::Declined && session.backup) {
    report.summary = NoBackupText(session.backup->summary);
    report.cause = session.backup->cause;
    err << kProgramPrefix << report.summary << '\n';
    return session.backup->ending;
  }
  if (outcome == CommandOutcome::ImageUnreadable) {
    report.summary = "error: " + result.image_error;
    report.cause = result.image_error;
    err << report.summary << '\n';
    return EndingFor(outcome);
  }
  if (const auto message = MessageFor(outcome, result.fault)) {
    report.summary = message->caption + ": " + message->text;
  }
  // The dialog shows nothing here; a command line should not end silently on a failure.
  if (result.outcome == DownloadOutcome::PrepareFailed) {
    report.cause = kPrepareReplyShort;
    report.summary = report.cause;
    err << kProgramPrefix << report.cause << '\n';
  }
  // A hang-up first (it is why a reply timed out), then what the message cannot say, then
  // what the calculator holds; after a stop, its own report says that.
  for (const std::string& line :
       stopped ? std::vector<std::string>{} : FailureCauseLines(port, result, received)) {
    if (report.cause.empty()) report.cause = line;
    err << kProgramPrefix << line << '\n';
  }
  return EndingFor(outcome);
}

// From the open to the end of the download.
void Transfer(const PortJob& job, const StopQuery& stop, DownloadDisplay& progress, Report& report,
              std::ostream& out, std::ostream& err) {
  const std::int64_t start = PerfCounter();
  // A stop asked for before the open leaves the calculator alone.
  if (const int signal = stop(); signal != 0) {
    report.ending = Ending::Stopped;
    report.signal = signal;
    return;
  }
  std::int64_t received = 0;
  OpenedChannel opened = OpenChannel(
      job.port, job.trace, stop, [&progress] { progress.Silence(); }, &received);
  if (!opened.io) {
    report = opened.failure;
    if (!report.cause.empty()) err << report.cause << '\n';
    progress.ShowMessage(*MessageFor(CommandOutcome::NoConnection, TransferFault::None));
    return;
  }
  std::unique_ptr<TIOObject> io = std::move(opened.io);
  if (!opened.shared_warning.empty()) err << kProgramPrefix << opened.shared_warning << '\n';
  // A USB adapter that holds each reply costs two waits a page: say so, in the trace too.
  if (const std::optional<LatencyTimer> timer = ReadLatencyTimer(job.port)) {
    if (const std::string warning = LatencyTimerWarning(*timer); !warning.empty()) {
      io->Annotate(warning);
      err << kProgramPrefix << warning << '\n';
    }
  }
  const DownloadRun session = RunOverChannel(std::move(io), job, progress, start);
  progress.FinishProgress();
  report.result = session.result;
  report.ending = Conclude(job.port, stop() != 0, session, received, report, out, err);
  if (session.message) progress.ShowMessage(*session.message);
  report.seconds = SecondsSince(start);
}

}  // namespace

Report DownloadThrough(const PortJob& job, const StopQuery& stop, DownloadDisplay& display,
                       std::ostream& out, std::ostream& err) {
  WriteTraceHeader(job.trace, "download", job.port, job.file);
  Report report;
  Transfer(job, stop, display, report, out, err);
  const DownloadResult done = report.result.value_or(DownloadResult{});
  // A download that got to its end stands, even when a stop request came too late for it.
  if (const int signal = stop();
      signal != 0 && !(report.result && done.outcome == DownloadOutcome::Success)) {
    report.ending = Ending::Stopped;
    report.signal = signal;
    report.summary = StopReport(signal, done);
    report.cause = report.summary;
    err << kProgramPrefix << report.summary << '\n';
  }
  if (const std::error_code error = job.trace.Error()) {
    err << kProgramPrefix << TraceIncompleteText(job.trace_path, error) << '\n';
  }
  return report;
}

}  // namespace tilmo::cli
