#include "cli/client.h"

#include <CLI/CLI.hpp>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "app/download_command.h"
#include "app/load_file.h"
#include "channel/io_object.h"
#include "channel/trace_io.h"
#include "cli/console_view.h"
#include "cli/exit_codes.h"
#include "cli/port_choice.h"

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

int Download(const DownloadArgs& args, std::ostream& out, std::ostream& err, bool err_is_terminal) {
  const PortChoice choice = ChoosePort(args.port, TIOObject::ListConnections());
  if (!choice.name) {
    err << "tilmo-cli: " << choice.refusal << '\n';
    return kExitNoPortChosen;
  }
  const std::string& port = *choice.name;

  std::ofstream trace;
  DownloadDeps deps;
  if (!args.trace.empty()) {
    trace.open(args.trace, std::ios::out | std::ios::trunc);
    if (!trace) {
      err << "tilmo-cli: cannot write the trace file " << args.trace << '\n';
      return kExitUsage;
    }
    trace << "# tilmo-cli " TILMO_VERSION ", port " << port << ", file " << args.file
          << "\n# +ms since the previous line; > host to device, < device to host\n";
    deps.open_channel = [&trace](const std::string& name) -> std::unique_ptr<TIOObject> {
      std::unique_ptr<TIOObject> io = TIOObject::OpenIOObject(name);
      if (!io) {
        trace << "open " << name << " failed\n";
        return nullptr;
      }
      trace << "open " << name << '\n';
      return std::make_unique<TTraceIO>(std::move(io), trace);
    };
  }

  const auto progress = args.quiet        ? ConsoleView::Progress::None
                        : err_is_terminal ? ConsoleView::Progress::Bar
                                          : ConsoleView::Progress::Lines;
  ConsoleView view(err, progress, port, args.file);
  if (!args.quiet) err << "tilmo-cli: sending " << args.file << " through " << port << '\n';
  TDownloadCommand command(view, std::move(deps));
  DownloadOutcome outcome = DownloadOutcome::Ignored;
  try {
    outcome = command.Run();
  } catch (const FileOpenError& error) {
    view.FinishProgress();
    err << "error: " << error.what() << '\n';
    return kExitFileOpenError;
  }
  view.FinishProgress();
  // The dialog shows nothing here; a command line should not end silently on a failure.
  if (outcome == DownloadOutcome::PrepareFailed) {
    err << "tilmo-cli: the calculator's reply to the preparation read came back short\n";
  }
  if (outcome == DownloadOutcome::NoConnection) {
    const std::string hint = PermissionHint(port, AccessErrno(port));
    if (!hint.empty()) err << hint << '\n';
  }
  // The elapsed time is the success line; after a failed stream it would read as one.
  if (outcome == DownloadOutcome::Success) out << view.Status() << '\n';
  return ExitCodeFor(outcome);
}

}  // namespace

int RunClient(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
              bool err_is_terminal) {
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
    return Download(args, out, err, err_is_terminal);
  } catch (const std::exception& error) {
    err << "tilmo-cli: " << error.what() << '\n';
    return kExitInternal;
  }
}

}  // namespace tilmo::cli
