#include "cli/client.h"

#include <CLI/CLI.hpp>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/download_command.h"
#include "app/image_check.h"
#include "app/load_file.h"
#include "app/outcome_messages.h"
#include "channel/io_object.h"
#include "channel/trace_io.h"
#include "cli/console_view.h"
#include "cli/exit_codes.h"
#include "cli/port_choice.h"
#include "cli/stop_report.h"
#include "cli/stoppable_io.h"
#include "cli/trace_file.h"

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

// The lines that follow a download's end: what the dialog shows in its status line or not at
// all, and why the line went away where the system's own message cannot say it.
int Conclude(const TDownloadCommand& command, DownloadOutcome outcome, const std::string& port,
             std::ostream& out, std::ostream& err) {
  const DownloadReport& report = command.Report();
  if (outcome == DownloadOutcome::Success) {
    // Standard output gets these lines only on success: the elapsed time reads as one.
    out << report.elapsed << '\n';
    if (!report.restarted) out << NotRestartedText(report.pages_confirmed) << '\n';
    return kExitSuccess;
  }
  // The dialog shows nothing here; a command line should not end silently on a failure.
  if (outcome == DownloadOutcome::PrepareFailed) {
    err << "tilmo-cli: the calculator's reply to the preparation read came back short\n";
  }
  const ChannelEnd end = report.channel_end.end;
  if (end != ChannelEnd::Open && end != ChannelEnd::ClosedByHost) {
    err << "tilmo-cli: " << DescribeChannelEnd(report.channel_end) << '\n';
  }
  if (outcome == DownloadOutcome::NoConnection) {
    const std::string hint = PermissionHint(port, AccessErrno(port));
    if (!hint.empty()) err << hint << '\n';
  }
  return ExitCodeFor(outcome);
}

int Download(const DownloadArgs& args, std::ostream& out, std::ostream& err, bool err_is_terminal,
             const StopQuery& stop_requested) {
  // The image first: a missing or unusable file is the answer, whatever the port or the trace.
  if (const std::optional<DownloadOutcome> refusal = CheckImage(args.file)) {
    if (const auto message = MessageFor(*refusal, TransferFault::None)) {
      err << message->caption << ": " << message->text << '\n';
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

  const auto progress = args.quiet        ? ConsoleView::Progress::None
                        : err_is_terminal ? ConsoleView::Progress::Bar
                                          : ConsoleView::Progress::Lines;
  ConsoleView view(err, progress, port, args.file);
  const auto stop = [&stop_requested] { return stop_requested ? stop_requested() : 0; };

  DownloadDeps deps;
  deps.open_channel = [&](const std::string& name) -> std::unique_ptr<TIOObject> {
    if (stop() != 0) {
      view.Silence();
      return nullptr;
    }
    std::unique_ptr<TIOObject> io = TIOObject::OpenIOObject(name);
    if (trace.IsOpen()) {
      trace.Line(io ? "open " + name : "open " + name + " failed");
      if (io) io = std::make_unique<TTraceIO>(std::move(io), trace.Sink());
    }
    if (!io) return nullptr;
    return std::make_unique<TStoppableIO>(std::move(io), stop, [&view] { view.Silence(); });
  };

  if (!args.quiet) err << "tilmo-cli: sending " << args.file << " through " << port << '\n';
  TDownloadCommand command(view, std::move(deps));
  int code = kExitInternal;
  DownloadOutcome outcome = DownloadOutcome::Ignored;
  try {
    outcome = command.Run();
    view.FinishProgress();
    code = Conclude(command, outcome, port, out, err);
  } catch (const FileOpenError& error) {
    view.FinishProgress();
    err << "error: " << error.what() << '\n';
    code = kExitFileOpenError;
  }
  // A download that got to its end stands, even when a stop request came too late for it.
  if (const int signal = stop(); signal != 0 && outcome != DownloadOutcome::Success) {
    err << "tilmo-cli: " << StopReport(signal, command.Report()) << '\n';
    code = ExitCodeForStop(signal);
  }
  if (trace.Error() != 0) {
    err << "tilmo-cli: the trace " << args.trace
        << " is incomplete: " << std::strerror(trace.Error()) << '\n';
  }
  return code;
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
