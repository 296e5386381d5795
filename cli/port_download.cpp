// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/port_download.h"

#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>

#include "channel/clock.h"
#include "channel/io_object.h"
#include "channel/latency_timer.h"
#include "channel/trace_io.h"
#include "cli/causes.h"
#include "cli/exit_codes.h"
#include "cli/flash_copy.h"
#include "cli/port_choice.h"
#include "cli/result_lines.h"
#include "cli/stoppable_io.h"
#include "frontend/load_file.h"
#include "frontend/messages.h"

namespace tilmo::cli {

namespace {

// What one download over the channel got done; `elapsed` is "sent in N seconds" after a
// success.
struct Session {
  DownloadResult result;
  std::string elapsed;
  std::optional<CopyReport> backup;  // how the backup went, where one was asked for
};

// The channel as the download gets it: traced when asked, and closed by a stop request, which
// also silences the display (the client reports a stop itself).
std::unique_ptr<TIOObject> OpenChannel(const std::string& port, TraceFile& trace,
                                       const StopQuery& stop, DownloadDisplay& progress) {
  std::unique_ptr<TIOObject> io = TIOObject::OpenIOObject(port);
  if (trace.IsOpen()) {
    trace.Line(io ? "open " + port : "open " + port + " failed");
    if (io) io = std::make_unique<TTraceIO>(std::move(io), trace.Sink());
  }
  if (!io) return nullptr;
  return std::make_unique<TStoppableIO>(std::move(io), stop, [&progress] { progress.Silence(); });
}

// Runs the download over the open channel and closes it. The outcome's message comes while the
// channel is still open, as in the dialog.
Session RunOverChannel(std::unique_ptr<TIOObject> io, const PortJob& job, DownloadDisplay& progress,
                       std::int64_t start) {
  Session session;
  BeforeWriting backup;
  if (!job.backup.empty()) {
    // The old system is read whole and on the disk before the first write to the calculator.
    backup = [&job, &session](TIOObject& channel) {
      ReadDisplay none(std::cerr, ReadDisplay::Style::None, nullptr, job.port);
      session.backup = SaveFlashCopy(channel, "the backup file", job.backup, job.replace_backup,
                                     job.backup_display ? *job.backup_display : none);
      return session.backup->code == kExitSuccess;
    };
  }
  session.result = RunDownload(
      *io, [&job] { return job.image.Bytes(); }, progress, {}, backup,
      job.verify ? PageLoaderKind::Verifying : PageLoaderKind::Classic);
  if (session.result.outcome == DownloadOutcome::Success) {
    session.elapsed = ElapsedText(start, PerfCounter(), PerfFrequency);
    progress.ShowConfirmed(session.result.pages_confirmed, session.result.pages_total);
  }
  if (const auto message = MessageFor(FromDownload(session.result.outcome), session.result.fault)) {
    progress.ShowMessage(*message);
  }
  io->Close();
  return session;
}

std::string MessageLine(const OutcomeMessage& message) {
  return message.caption + ": " + message.text;
}

// The lines that follow a download's end: what the dialog shows in its status line or not at
// all, and why the line went away where the system's own message cannot say it.
int Conclude(const std::string& port, bool stopped, const Session& session, PortReport& report,
             std::ostream& out, std::ostream& err) {
  const DownloadResult& result = session.result;
  if (session.backup && session.backup->code == kExitSuccess) {
    err << "tilmo-cli: backup: " << session.backup->summary << '\n';
  }
  if (result.outcome == DownloadOutcome::Success) {
    // Standard output gets these lines only on success: the elapsed time reads as one.
    out << session.elapsed << '\n';
    report.summary = session.elapsed;
    if (!result.restarted) {
      out << NotRestartedText(result.pages_confirmed) << '\n';
      report.summary += "; " + NotRestartedText(result.pages_confirmed);
    }
    if (!result.last_page_confirmed) {
      out << kLastPageUnconfirmed << '\n';
      report.summary += std::string("; ") + kLastPageUnconfirmed;
    }
    if (result.verified) {
      const std::string verified = VerifiedText(result);
      out << verified << '\n';
      report.summary += "; " + verified;
    }
    return kExitSuccess;
  }
  const CommandOutcome outcome = FromDownload(result.outcome);
  if (outcome == CommandOutcome::Declined && session.backup) {
    report.summary = "no backup, nothing written: " + session.backup->summary;
    report.cause = session.backup->cause;
    err << "tilmo-cli: " << report.summary << '\n';
    return session.backup->code;
  }
  if (outcome == CommandOutcome::ImageUnreadable) {
    report.summary = "error: " + result.image_error;
    report.cause = result.image_error;
    err << report.summary << '\n';
    return ExitCodeFor(outcome);
  }
  if (const auto message = MessageFor(outcome, result.fault)) {
    report.summary = MessageLine(*message);
  }
  // The dialog shows nothing here; a command line should not end silently on a failure.
  if (result.outcome == DownloadOutcome::PrepareFailed) {
    report.cause = "the calculator's reply to the preparation read came back short";
    report.summary = report.cause;
    err << "tilmo-cli: " << report.cause << '\n';
  }
  // A hang-up first (it is why a reply timed out), then what the message cannot say, then
  // what the calculator holds; after a stop, its own report says that.
  for (const std::string& line :
       stopped ? std::vector<std::string>{} : FailureCauseLines(port, result)) {
    if (report.cause.empty()) report.cause = line;
    err << "tilmo-cli: " << line << '\n';
  }
  return ExitCodeFor(outcome);
}

// From the open to the end of the download.
void Transfer(const PortJob& job, const StopQuery& stop, DownloadDisplay& progress,
              PortReport& report, std::ostream& out, std::ostream& err) {
  const std::int64_t start = PerfCounter();
  // A stop asked for before the open leaves the calculator alone.
  if (const int signal = stop(); signal != 0) {
    report.code = ExitCodeForStop(signal);
    return;
  }
  std::unique_ptr<TIOObject> io = OpenChannel(job.port, job.trace, stop, progress);
  if (!io) {
    const OutcomeMessage message = *MessageFor(CommandOutcome::NoConnection, TransferFault::None);
    progress.ShowMessage(message);
    report.summary = MessageLine(message);
    const std::string hint = NoConnectionCause(job.port);
    if (!hint.empty()) {
      err << hint << '\n';
      report.cause = hint;
    }
    report.code = kExitNoConnection;
    return;
  }
  // A USB adapter that holds each reply costs two waits a page: say so, in the trace too.
  if (const std::optional<LatencyTimer> timer = ReadLatencyTimer(job.port)) {
    if (const std::string warning = LatencyTimerWarning(*timer); !warning.empty()) {
      io->Annotate(warning);
      err << "tilmo-cli: " << warning << '\n';
    }
  }
  const Session session = RunOverChannel(std::move(io), job, progress, start);
  progress.FinishProgress();
  report.result = session.result;
  report.code = Conclude(job.port, stop() != 0, session, report, out, err);
  report.seconds = static_cast<double>(PerfCounter() - start) / static_cast<double>(PerfFrequency);
}

}  // namespace

PortReport DownloadThrough(const PortJob& job, const StopQuery& stop, DownloadDisplay& display,
                           std::ostream& out, std::ostream& err) {
  if (job.trace.IsOpen()) {
    job.trace.Line("# tilmo-cli " TILMO_VERSION ", port " + job.port + ", file " + job.file);
    job.trace.Line("# +ms since the previous line; > host to device, < device to host");
  }
  PortReport report;
  Transfer(job, stop, display, report, out, err);
  const DownloadResult done = report.result.value_or(DownloadResult{});
  // A download that got to its end stands, even when a stop request came too late for it.
  if (const int signal = stop();
      signal != 0 && !(report.result && done.outcome == DownloadOutcome::Success)) {
    report.summary = StopReport(signal, done);
    report.cause = report.summary;
    err << "tilmo-cli: " << report.summary << '\n';
    report.code = ExitCodeForStop(signal);
  }
  if (const std::error_code error = job.trace.Error()) {
    err << "tilmo-cli: the trace " << job.trace_path << " is incomplete: " << error.message()
        << '\n';
  }
  return report;
}

}  // namespace tilmo::cli
