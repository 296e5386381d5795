// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/session.h"

#include <CLI/CLI.hpp>

#include "channel/clock.h"
#include "channel/port_sharers.h"
#include "channel/trace_io.h"
#include "cli/causes.h"
#include "cli/json_report.h"
#include "cli/port_choice.h"
#include "cli/result_lines.h"
#include "cli/stoppable_io.h"
#include "cli/terminal_width.h"
#include "cli/texts.h"
#include "frontend/outcome_messages.h"

namespace tilmo::cli {

namespace {

// Runs a command against one calculator from the choice of port to the exit status. A Session is
// used in order: Connect picks the port, opens it through OpenChannel and wakes the monitor; the
// command then works through IO and Display; Finish closes the channel and reports. Failures
// travel as Report values, which Connect returns and Finish prints as text or JSON. The trace is
// opened beforehand with OpenTrace, and the stop query is shared by the channel and Finish.
std::string MessageLine(CommandOutcome outcome) {
  // The result is dereferenced unchecked, so pass only outcomes that have a message; the calls
  // here use NoConnection and NoMonitor.
  const OutcomeMessage message = *MessageFor(outcome, TransferFault::None);
  return message.caption + ": " + message.text;
}

}  // namespace

void AddSessionOptions(CLI::App& command, SessionOptions& options) {
  command
      .add_option("--port,-p", options.port,
                  "the calculator's connection, as for download (default: $TILMO_PORT, else the "
                  "one USB serial adapter or emulator pipe listed)")
      ->type_name("NAME");
  command.add_flag("--quiet,-q", options.quiet, "no progress, only messages and the result");
  command.add_flag("--json", options.json,
                   "one JSON object a line on standard output: progress, then the result");
  command.add_option("--trace", options.trace, "every byte both ways, with time deltas, into FILE")
      ->type_name("FILE");
}

ConsoleProgress::Style OutputChoice::Progress() const {
  if (json || quiet) return ConsoleProgress::Style::None;
  return err_is_terminal ? ConsoleProgress::Style::Bar : ConsoleProgress::Style::Lines;
}

ReadDisplay::Style OutputChoice::Read() const {
  // Tested before quiet, so --json with --quiet still yields the JSON lines of a read, whereas
  // Progress gives None for both.
  if (json) return ReadDisplay::Style::Json;
  if (quiet) return ReadDisplay::Style::None;
  return err_is_terminal ? ReadDisplay::Style::Bar : ReadDisplay::Style::Lines;
}

std::string OpenTrace(const std::string& path, const std::string& image, TraceFile& trace) {
  if (path.empty()) return {};
  std::string refusal = trace.Open(path, image, TraceFile::Links::Follow);
  // Start runs only after a successful open, and its own refusal is returned in the same way; an
  // empty string means that the trace is ready.
  if (refusal.empty()) refusal = trace.Start();
  return refusal;
}

void WriteTraceHeader(TraceFile& trace, const std::string& command, const std::string& port,
                      const std::string& file) {
  // Callers need not check whether a trace was asked for: without one this does nothing.
  if (!trace.IsOpen()) return;
  trace.Line("# tilmo-cli " TILMO_VERSION " " + command + ", port " + port +
             (file.empty() ? "" : ", file " + file));
  trace.Line("# +ms since the previous line; > host to device, < device to host");
}

OpenedChannel OpenChannel(const std::string& port, TraceFile& trace, const StopQuery& stop,
                          std::function<void()> on_stop, std::int64_t* received) {
  OpenedChannel opened;
  // The open says what stood in its way itself: a second look at the port afterwards may see
  // something else.
  OpenResult open = TIOObject::OpenConnection(port);
  std::unique_ptr<TIOObject> io = std::move(open.io);
  if (trace.IsOpen()) {
    // Written before the null check below, so that a failed open leaves its line in the trace as
    // well.
    trace.Line(io ? "open " + port : "open " + port + " failed");
    // The trace wraps the port first and the stop wrapper goes around it. TStoppableIO passes its
    // "stopped by" note and its close to the inner channel, so this order is what brings them to
    // the trace.
    if (io) io = std::make_unique<TTraceIO>(std::move(io), trace.Sink());
  }
  if (!io) {
    opened.failure = Failed(Ending::NoConnection, MessageLine(CommandOutcome::NoConnection),
                            CauseLine(port, open.obstacle));
    return opened;
  }
  opened.io = std::make_unique<TStoppableIO>(std::move(io), stop, std::move(on_stop), received);
  // Another reader of the line takes the calculator's replies: say who, in the trace too.
  if (const std::string other = OtherOpenerOf(port); !other.empty()) {
    opened.shared_warning = SharedPortText(port, other);
    opened.io->Annotate(opened.shared_warning);
  }
  return opened;
}

void PrintFailure(const Report& report, EscapedLines& messages) {
  // A summary that tells the cause ("the flash could not be read: CAUSE") is its line alone.
  if (!report.cause.empty() && report.summary.find(report.cause) != std::string::npos) {
    messages << CauseLineOf(report.summary) << '\n';
    return;
  }
  if (!report.cause.empty()) messages << CauseLineOf(report.cause) << '\n';
  if (!report.summary.empty()) messages << report.summary << '\n';
}

Session::Session(const char* command, const CommandContext& context, bool json, bool quiet)
    : command_(command),
      out_(context.out),
      messages_(context.err),
      json_lines_(context.out),
      json_(json),
      quiet_(quiet),
      stop_(context.stop),
      display_(context.err, OutputChoice{json, quiet, context.err_is_terminal}.Read(), &json_lines_,
               {}, context.err_is_terminal ? TerminalColumns() : 80) {}

std::optional<Report> Session::Connect(const std::string& requested, TraceFile& trace) {
  const PortChoice choice = ChoosePort(requested.empty() ? std::nullopt : std::optional(requested),
                                       PortFromEnvironment(), ListConnectionEntries());
  // No channel exists and start_ is still 0 here; Finish copes with both.
  if (!choice.name) return Failed(Ending::NoPortChosen, choice.refusal, choice.refusal);
  port_ = *choice.name;
  // A port the user did not name is named before anything goes to it.
  if (!choice.reason.empty() && !json_ && !quiet_) {
    messages_ << kProgramPrefix << "using " << port_ << " (" << choice.reason << ")\n";
  }
  display_.SetPort(port_);
  // Taken before the open, so the reported seconds include the opening and the waking of the
  // monitor.
  start_ = PerfCounter();
  WriteTraceHeader(trace, command_, port_, {});
  // The channel keeps the address of received_ and adds to it on each read, so the Session must
  // not move while the channel lives.
  OpenedChannel opened = OpenChannel(port_, trace, stop_, {}, &received_);
  if (!opened.io) return opened.failure;
  io_ = std::move(opened.io);
  if (!opened.shared_warning.empty()) messages_ << kProgramPrefix << opened.shared_warning << '\n';
  if (!ConnectMonitor(*io_)) {
    // If the line is still open, the monitor failed to answer, and the byte count tells silence
    // from a wrong reply. If it is closed, the way it ended is the cause.
    return Failed(
        Ending::NoMonitor, MessageLine(CommandOutcome::NoMonitor),
        io_->IsOpen() ? NoMonitorText(port_, received_) : DescribeChannelEnd(io_->EndCause()));
  }
  return std::nullopt;
}

int Session::Finish(Report report) {
  // The display and the messages share the error stream, so the display is ended before the final
  // lines are written.
  display_.Finish();
  if (io_) io_->Close();
  // A stop replaces a failure, which is often just its consequence, but a command that succeeded
  // before the signal was seen keeps its success.
  if (const int signal = stop_(); signal != 0 && report.ending != Ending::Success) {
    report.ending = Ending::Stopped;
    report.signal = signal;
    report.cause = kStoppedNothingChanged;
    // The same text in both fields makes PrintFailure write it once.
    report.summary = report.cause;
  }
  // 0 means that Connect never reached the opening of a port; seconds then keeps the value the
  // report came with.
  if (start_ != 0) {
    report.seconds = SecondsSince(start_);
  }
  if (json_) {
    json_lines_.Write(FlashResultObject(command_, port_, report));
  } else if (report.ending == Ending::Success) {
    out_ << EscapedText(report.summary) << '\n';
  } else {
    PrintFailure(report, messages_);
  }
  return report.ExitStatus();
}

}  // namespace tilmo::cli
