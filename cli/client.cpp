#include "cli/client.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/image_check.h"
#include "app/load_file.h"
#include "app/outcome_messages.h"
#include "channel/clock.h"
#include "channel/io_object.h"
#include "channel/trace_io.h"
#include "cli/console_progress.h"
#include "cli/exit_codes.h"
#include "cli/port_choice.h"
#include "cli/result_lines.h"
#include "cli/stoppable_io.h"
#include "cli/trace_file.h"
#include "protocol/download.h"

#ifndef TILMO_VERSION
#define TILMO_VERSION "unknown"
#endif

namespace tilmo::cli {

namespace {

struct DownloadArgs {
  std::optional<std::string> port;
  std::string file;
  std::string trace;
  bool quiet = false;
};

int List(std::ostream& out) {
  for (const std::string& name : TIOObject::ListConnections()) out << name << '\n';
  return kExitSuccess;
}

// What one download over the channel got done; `elapsed` is "sent in N seconds" after a
// success.
struct Session {
  DownloadResult result;
  std::string elapsed;
};

// The channel as the download gets it: traced when asked, and closed by a stop request, which
// also silences the display (the client reports a stop itself).
std::unique_ptr<TIOObject> OpenChannel(const std::string& port, TraceFile& trace,
                                       const StopQuery& stop, ConsoleProgress& progress) {
  std::unique_ptr<TIOObject> io = TIOObject::OpenIOObject(port);
  if (trace.IsOpen()) {
    trace.Line(io ? "open " + port : "open " + port + " failed");
    if (io) io = std::make_unique<TTraceIO>(std::move(io), trace.Sink());
  }
  if (!io) return nullptr;
  return std::make_unique<TStoppableIO>(std::move(io), stop, [&progress] { progress.Silence(); });
}

// Runs the download over the open channel and closes the channel on every way out, a file that
// cannot be read (FileOpenError) included. The outcome's message comes while the channel is
// still open, as in the dialog.
Session RunOverChannel(std::unique_ptr<TIOObject> io, const std::string& file,
                       ConsoleProgress& progress, std::int64_t start) {
  Session session;
  session.result = RunDownload(
      *io,
      [&file] {
        const std::string content = LoadFileAsString(file);
        return TAB(content.begin(), content.end());
      },
      progress);
  if (session.result.outcome == DownloadOutcome::Success) {
    session.elapsed = ElapsedText(start, PerfCounter(), PerfFrequency);
  }
  if (const auto message = MessageFor(session.result.outcome, session.result.fault)) {
    progress.ShowMessage(*message);
  }
  io->Close();
  return session;
}

// The lines that follow a download's end: what the dialog shows in its status line or not at
// all, and why the line went away where the system's own message cannot say it.
int Conclude(const Session& session, std::ostream& out, std::ostream& err) {
  const DownloadResult& result = session.result;
  if (result.outcome == DownloadOutcome::Success) {
    // Standard output gets these lines only on success: the elapsed time reads as one.
    out << session.elapsed << '\n';
    if (!result.restarted) out << NotRestartedText(result.pages_confirmed) << '\n';
    return kExitSuccess;
  }
  // The dialog shows nothing here; a command line should not end silently on a failure.
  if (result.outcome == DownloadOutcome::PrepareFailed) {
    err << "tilmo-cli: the calculator's reply to the preparation read came back short\n";
  }
  const ChannelEnd end = result.channel_end.end;
  if (end != ChannelEnd::Open && end != ChannelEnd::ClosedByHost) {
    err << "tilmo-cli: " << DescribeChannelEnd(result.channel_end) << '\n';
  }
  return ExitCodeFor(result.outcome);
}

// How the client's part from the open on ended: its exit status, and what the download got
// done when it ran to its end.
struct Ending {
  int code = kExitInternal;
  std::optional<DownloadResult> result;
};

// From the open to the end of the download.
Ending Transfer(const std::string& port, const std::string& file, TraceFile& trace,
                const StopQuery& stop, ConsoleProgress& progress, std::ostream& out,
                std::ostream& err) {
  const std::int64_t start = PerfCounter();
  // A stop asked for before the open leaves the calculator alone.
  if (const int signal = stop(); signal != 0) return {ExitCodeForStop(signal), std::nullopt};
  std::unique_ptr<TIOObject> io = OpenChannel(port, trace, stop, progress);
  if (!io) {
    progress.ShowMessage(*MessageFor(DownloadOutcome::NoConnection, TransferFault::None));
    const std::string hint = PermissionHint(port, AccessError(port));
    if (!hint.empty()) err << hint << '\n';
    return {kExitNoConnection, std::nullopt};
  }
  try {
    const Session session = RunOverChannel(std::move(io), file, progress, start);
    progress.FinishProgress();
    return {Conclude(session, out, err), session.result};
  } catch (const FileOpenError& error) {
    progress.FinishProgress();
    err << "error: " << error.what() << '\n';
    return {kExitFileOpenError, std::nullopt};
  }
}

// The cause behind "Can not find the file", for the line under it.
std::string WhyNotAnImage(const std::string& file) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  if (status.type() == std::filesystem::file_type::not_found) return "no such file";
  if (error) return error.message();
  if (std::filesystem::is_directory(status)) return "a directory, not an image file";
  return "not a regular file";
}

int Download(const DownloadArgs& args, std::ostream& out, std::ostream& err, bool err_is_terminal,
             const StopQuery& stop_requested) {
  const auto style = args.quiet        ? ConsoleProgress::Style::None
                     : err_is_terminal ? ConsoleProgress::Style::Bar
                                       : ConsoleProgress::Style::Lines;
  ConsoleProgress progress(err, style);
  // The image first: a missing or unusable file is the answer, whatever the port or the trace.
  if (const std::optional<DownloadOutcome> refusal = CheckImage(args.file)) {
    if (const auto message = MessageFor(*refusal, TransferFault::None)) {
      progress.ShowMessage(*message);
    }
    if (*refusal == DownloadOutcome::NoFile) {
      err << "tilmo-cli: " << args.file << ": " << WhyNotAnImage(args.file) << '\n';
    }
    return ExitCodeFor(*refusal);
  }
  const PortChoice choice = ChoosePort(args.port, TIOObject::ListConnections());
  if (!choice.name) {
    err << "tilmo-cli: " << choice.refusal << '\n';
    return kExitNoPortChosen;
  }
  const std::string& port = *choice.name;

  TraceFile trace;
  if (!args.trace.empty()) {
    const std::string refusal = trace.Open(args.trace, args.file);
    if (!refusal.empty()) {
      err << "tilmo-cli: " << refusal << '\n';
      return kExitUsage;
    }
    trace.Line("# tilmo-cli " TILMO_VERSION ", port " + port + ", file " + args.file);
    trace.Line("# +ms since the previous line; > host to device, < device to host");
  }

  const StopQuery stop = [&stop_requested] { return stop_requested ? stop_requested() : 0; };
  if (!args.quiet) err << "tilmo-cli: sending " << args.file << " through " << port << '\n';
  Ending ending = Transfer(port, args.file, trace, stop, progress, out, err);
  const DownloadResult done = ending.result.value_or(DownloadResult{});
  // A download that got to its end stands, even when a stop request came too late for it.
  if (const int signal = stop();
      signal != 0 && !(ending.result && done.outcome == DownloadOutcome::Success)) {
    err << "tilmo-cli: " << StopReport(signal, done) << '\n';
    ending.code = ExitCodeForStop(signal);
  }
  if (const std::error_code error = trace.Error()) {
    err << "tilmo-cli: the trace " << args.trace << " is incomplete: " << error.message() << '\n';
  }
  return ending.code;
}

}  // namespace

int RunClient(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
              bool err_is_terminal, StopQuery stop_requested) {
  CLI::App app{"tilmo-cli: writes an operating-system image into a calculator's flash."};
  app.set_version_flag("--version", "tilmo-cli " TILMO_VERSION);
  app.require_subcommand(1, 1);
  app.footer(ExitCodeHelp());

  CLI::App* list = app.add_subcommand("list", "Lists the connections, one name a line.");

  DownloadArgs args;
  CLI::App* download =
      app.add_subcommand("download", "Sends an image to the calculator (one whole download).");
  download->add_option("--port,-p", args.port,
                       "connection to use: a serial device such as /dev/ttyUSB0, or an emulator "
                       "pipe such as CV01 (default: the only one listed)");
  download->add_flag("--quiet,-q", args.quiet, "no progress, only messages and the result");
  download->add_option("--trace", args.trace,
                       "writes every byte both ways, in hex with time deltas, to this file");
  download->add_option("FILE", args.file, "the image file")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error, out, err);
    return code == 0 ? kExitSuccess : kExitUsage;
  }
  try {
    if (*list) return List(out);
    return Download(args, out, err, err_is_terminal, stop_requested);
  } catch (const std::exception& error) {
    err << "tilmo-cli: " << error.what() << '\n';
    return kExitInternal;
  }
}

}  // namespace tilmo::cli
