// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/client.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "channel/io_object.h"
#include "cli/console_progress.h"
#include "cli/escaped_text.h"
#include "cli/exit_codes.h"
#include "cli/flash_commands.h"
#include "cli/flash_copy.h"
#include "cli/json_report.h"
#include "cli/list_command.h"
#include "cli/parallel_download.h"
#include "cli/port_choice.h"
#include "cli/port_download.h"
#include "cli/port_filter.h"
#include "cli/terminal_width.h"
#include "cli/trace_file.h"
#include "frontend/image_check.h"
#include "frontend/outcome_messages.h"

namespace tilmo::cli {

namespace {

// A serial port as the user's platform names it, for the help.
#ifdef _WIN32
constexpr char kSerialPortExample[] = "COM3";
#else
constexpr char kSerialPortExample[] = "/dev/ttyUSB0";
#endif

struct DownloadArgs {
  std::vector<std::string> ports;
  bool all = false;
  std::string match;
  bool yes = false;
  bool json = false;
  std::string file;
  std::string trace;
  bool quiet = false;
  std::string backup;
  bool force = false;
  bool verify = false;
};

// The cause behind "Can not find the file", for the line under it.
std::string WhyNotAnImage(const std::string& file) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  if (status.type() == std::filesystem::file_type::not_found) return "no such file";
  if (error) return error.message();
  if (std::filesystem::is_directory(status)) return "a directory, not an image file";
  return "not a regular file";
}

// One download command: where its lines go, and its JSON lines when asked for.
class DownloadCommand {
 public:
  DownloadCommand(const DownloadArgs& args, std::ostream& out, std::ostream& err,
                  bool err_is_terminal, const StopQuery& stop_requested, const Answers& answers)
      : args_(args),
        out_(out),
        err_(err),
        messages_(err),
        answers_(answers),
        style_(args.quiet || args.json ? ConsoleProgress::Style::None
               : err_is_terminal       ? ConsoleProgress::Style::Bar
                                       : ConsoleProgress::Style::Lines),
        json_(out),
        stop_([&stop_requested] { return stop_requested ? stop_requested() : 0; }) {}

  int Run();

 private:
  // Ends the command before any port was opened: the line on the error stream, and in JSON
  // mode a result object with no port.
  // `summary`: the result's message, where it is not the line (the system's message above it).
  int Refuse(int code, const std::string& line, const std::string& cause = {},
             const std::string& summary = {});
  // The ports to flash, or none after a refusal (`code` set).
  std::optional<std::vector<std::string>> Ports(int& code);
  // `download --all`: shows the list and makes sure the user meant it.
  std::optional<std::vector<std::string>> AllPorts(int& code);
  int One(const std::string& port);
  // The width of the redrawn progress: only a bar asks the terminal.
  int Columns() const { return style_ == ConsoleProgress::Style::Bar ? TerminalColumns() : 80; }
  int Several(const std::vector<std::string>& ports);
  // Why a backup file of `ports` may not be written, or empty; each one's name in `paths`.
  std::string CheckBackups(const std::vector<std::string>& ports,
                           std::vector<std::string>& paths) const;
  // Opens and then empties the trace file of each of `ports`, each at its place in `paths`;
  // or says why not.
  std::string OpenTraces(const std::vector<std::string>& ports, std::vector<TraceFile>& traces,
                         std::vector<std::string>& paths) const;

  const DownloadArgs& args_;
  std::ostream& out_;
  std::ostream& err_;
  // The message lines on the error stream, with the names in them escaped.
  EscapedLines messages_;
  const Answers& answers_;
  ConsoleProgress::Style style_;
  JsonLines json_;
  StopQuery stop_;
};

int DownloadCommand::Refuse(int code, const std::string& line, const std::string& cause,
                            const std::string& summary) {
  if (!line.empty()) messages_ << line << '\n';
  if (args_.json) {
    PortReport report;
    report.code = code;
    report.summary = summary.empty() ? line : summary;
    report.cause = cause.empty() ? line : cause;
    json_.Write(ResultObject(std::nullopt, report));
  }
  return code;
}

int DownloadCommand::Run() {
  // The image first: a missing or unusable file is the answer, whatever the port or the trace.
  if (const std::optional<CommandOutcome> refusal = CheckImage(args_.file)) {
    std::string summary, cause;
    if (const auto message = MessageFor(*refusal, TransferFault::None)) {
      ConsoleProgress(err_, style_).ShowMessage(*message);
      if (args_.json) json_.Write(MessageObject(std::nullopt, *message));
      summary = message->caption + ": " + message->text;
    }
    std::string line;
    if (*refusal == CommandOutcome::NoFile) {
      cause = args_.file + ": " + WhyNotAnImage(args_.file);
      line = "tilmo-cli: " + cause;
    }
    return Refuse(ExitCodeFor(*refusal), line, cause, summary);
  }
  int code = kExitSuccess;
  const std::optional<std::vector<std::string>> ports = Ports(code);
  if (!ports) return code;
  if (ports->size() == 1 && !args_.all) return One(ports->front());
  return Several(*ports);
}

std::optional<std::vector<std::string>> DownloadCommand::Ports(int& code) {
  if (args_.all) return AllPorts(code);
  if (args_.ports.size() > 1) {
    if (const auto repeated = RepeatedPort(args_.ports)) {
      code = Refuse(kExitUsage, "tilmo-cli: the port " + *repeated + " is named twice");
      return std::nullopt;
    }
    return args_.ports;
  }
  const std::optional<std::string> requested =
      args_.ports.empty() ? std::nullopt : std::optional(args_.ports.front());
  const PortChoice choice = ChoosePort(requested, TIOObject::ListConnections());
  if (!choice.name) {
    code = Refuse(kExitNoPortChosen, "tilmo-cli: " + choice.refusal, choice.refusal);
    return std::nullopt;
  }
  return std::vector{*choice.name};
}

std::optional<std::vector<std::string>> DownloadCommand::AllPorts(int& code) {
  // Only what can lead to a calculator: a built-in UART may drive a modem or a console.
  std::vector<std::string> listed;
  for (const ConnectionEntry& entry : Matching(ListConnectionEntries(), args_.match)) {
    if (MayBeCalculator(entry)) listed.push_back(entry.name);
  }
  if (listed.empty()) {
    code = Refuse(kExitNoPortChosen,
                  args_.match.empty()
                      ? "tilmo-cli: no connection found that can be a calculator's (a USB "
                        "serial adapter or an emulator pipe)"
                      : "tilmo-cli: no USB serial adapter or emulator pipe matches " + args_.match);
    return std::nullopt;
  }
  messages_ << "tilmo-cli: " << listed.size()
            << (listed.size() == 1 ? " connection" : " connections") << " listed:\n";
  for (const std::string& name : listed) messages_ << "  " << name << '\n';
  if (args_.yes) return listed;
  // A serial port may lead to some other device: only a user who saw the list says go.
  if (!answers_.in || !answers_.is_terminal) {
    code = Refuse(kExitUsage,
                  "tilmo-cli: --all flashes every listed connection; with no terminal to ask "
                  "on, it needs --yes");
    return std::nullopt;
  }
  err_ << "Flash " << listed.size() << (listed.size() == 1 ? " calculator" : " calculators")
       << "? [y/N] " << std::flush;
  std::string answer;
  std::getline(*answers_.in, answer);
  if (answer != "y" && answer != "Y" && answer != "yes" && answer != "Yes") {
    code = Refuse(kExitNoPortChosen, "tilmo-cli: nothing was sent");
    return std::nullopt;
  }
  return listed;
}

std::string DownloadCommand::CheckBackups(const std::vector<std::string>& ports,
                                          std::vector<std::string>& paths) const {
  paths.assign(ports.size(), {});
  if (args_.backup.empty()) return {};
  for (std::size_t i = 0; i < ports.size(); ++i) {
    paths[i] = ports.size() == 1 ? args_.backup : TracePathFor(args_.backup, ports[i]);
    if (std::string refusal = CheckCopyTarget("the backup file", paths[i], args_.file, args_.force);
        !refusal.empty()) {
      return refusal;
    }
  }
  return {};
}

int DownloadCommand::One(const std::string& port) {
  std::vector<std::string> backups;
  if (const std::string refusal = CheckBackups({port}, backups); !refusal.empty()) {
    return Refuse(kExitUsage, "tilmo-cli: " + refusal, refusal);
  }
  TraceFile trace;
  if (!args_.trace.empty()) {
    std::string refusal = trace.Open(args_.trace, args_.file, TraceFile::Links::Follow);
    if (refusal.empty()) refusal = trace.Start();
    if (!refusal.empty()) return Refuse(kExitUsage, "tilmo-cli: " + refusal, refusal);
  }
  if (!args_.quiet) {
    messages_ << "tilmo-cli: sending " << args_.file << " through " << port << '\n';
  }
  ConsoleProgress console(err_, style_, {}, Columns());
  SharedImage image(args_.file);
  ReadDisplay backup_display(err_,
                             args_.json                              ? ReadDisplay::Style::Json
                             : args_.quiet                           ? ReadDisplay::Style::None
                             : style_ == ConsoleProgress::Style::Bar ? ReadDisplay::Style::Bar
                                                                     : ReadDisplay::Style::Lines,
                             &json_, port);
  const PortJob job{port,       args_.file,  image,           trace,       args_.trace,
                    backups[0], args_.force, &backup_display, args_.verify};
  if (!args_.json) return DownloadThrough(job, stop_, console, out_, messages_).code;
  // Standard output holds JSON lines only.
  std::ostringstream unused;
  JsonDisplay display(json_, port, console);
  const PortReport report = DownloadThrough(job, stop_, display, unused, messages_);
  json_.Write(ResultObject(port, report));
  return report.code;
}

// One trace file per port, all of them opened before any download starts: first every name is
// checked, then each is opened, and none is emptied before every one has been opened, so that a
// run refused on its last trace leaves the others as they were.
std::string DownloadCommand::OpenTraces(const std::vector<std::string>& ports,
                                        std::vector<TraceFile>& traces,
                                        std::vector<std::string>& paths) const {
  for (std::size_t i = 0; i < ports.size(); ++i) paths[i] = TracePathFor(args_.trace, ports[i]);
  if (const auto shared = SharedTraceFile(paths)) {
    const std::string& first = paths[shared->first];
    const std::string& second = paths[shared->second];
    if (first == second) {
      return "two ports would share the trace file " + first + "; name them differently";
    }
    return "the trace files " + first + " and " + second +
           " differ only in letter case, which many file systems do not tell apart; name the "
           "ports differently";
  }
  for (const std::string& path : paths) {
    if (std::string refusal = TraceFile::Check(path, args_.file, TraceFile::Links::Refuse);
        !refusal.empty()) {
      return refusal;
    }
  }
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (std::string refusal = traces[i].Open(paths[i], args_.file, TraceFile::Links::Refuse);
        !refusal.empty()) {
      return refusal;
    }
  }
  for (TraceFile& trace : traces) {
    if (std::string refusal = trace.Start(); !refusal.empty()) return refusal;
  }
  return {};
}

int DownloadCommand::Several(const std::vector<std::string>& ports) {
  std::vector<std::string> backups;
  if (const std::string refusal = CheckBackups(ports, backups); !refusal.empty()) {
    return Refuse(kExitUsage, "tilmo-cli: " + refusal, refusal);
  }
  std::vector<TraceFile> traces(ports.size());
  std::vector<std::string> trace_paths(ports.size());
  if (!args_.trace.empty()) {
    const std::string refusal = OpenTraces(ports, traces, trace_paths);
    if (!refusal.empty()) return Refuse(kExitUsage, "tilmo-cli: " + refusal, refusal);
  }
  if (!args_.quiet) {
    messages_ << "tilmo-cli: sending " << args_.file << " through";
    for (std::size_t i = 0; i < ports.size(); ++i) messages_ << (i == 0 ? " " : ", ") << ports[i];
    messages_ << '\n';
  }
  SharedImage image(args_.file);
  std::vector<PortJob> jobs;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    jobs.push_back({ports[i], args_.file, image, traces[i], trace_paths[i], backups[i], args_.force,
                    nullptr, args_.verify});
  }
  const std::vector<PortReport> reports =
      DownloadInParallel(jobs, stop_, style_, err_, args_.json ? &json_ : nullptr, Columns());
  // One line per calculator, in the order the ports were given.
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (args_.json) {
      json_.Write(ResultObject(ports[i], reports[i]));
    } else {
      out_ << EscapedText(ports[i] + ": " + reports[i].summary) << '\n';
    }
  }
  return WorstExitStatus(reports);
}

}  // namespace

int RunClient(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
              bool err_is_terminal, StopQuery stop_requested, Answers answers) {
  // Named, so that the usage line shows the program's name rather than the path it ran from.
  CLI::App app{"tilmo-cli: writes an operating-system image into a calculator's flash.",
               "tilmo-cli"};
  app.set_version_flag("--version", "tilmo-cli " TILMO_VERSION);
  app.require_subcommand(1, 1);
  app.footer(ExitCodeHelp());

  const ListCommand list(app);
  FlashCommands flash(app);

  DownloadArgs args;
  CLI::App* download = app.add_subcommand(
      "download",
      "Sends an image to the calculator (one whole download), or to several at once, each on "
      "its own connection. With several, each progress line starts with its port, one result "
      "line per port goes to standard output at the end (\"PORT: sent in N seconds\", or what "
      "went wrong), and the exit status is the highest of theirs.");
  CLI::Option* port =
      download
          ->add_option("--port,-p", args.ports,
                       std::string("connection to use: a serial port such as ") +
                           kSerialPortExample +
                           ", or an emulator pipe such as CV01 (default: the only one listed); "
                           "repeat it to flash several calculators at once")
          ->allow_extra_args(false);
  CLI::Option* all = download->add_flag(
      "--all", args.all,
      "flashes every listed connection that can be a calculator's (USB serial adapters and "
      "emulator pipes, not the machine's built-in serial ports) at once; shows the list and "
      "asks first, or needs --yes when standard input is not a terminal");
  all->excludes(port);
  download->add_flag("--yes,-y", args.yes, "with --all: start without asking")->needs(all);
  download
      ->add_option("--match", args.match,
                   "with --all: only the ports whose USB vendor:product (VID:PID, hex, as "
                   "\"list --long\" shows it) or serial number equals this")
      ->needs(all);
  download->add_flag("--quiet,-q", args.quiet, "no progress, only messages and the result");
  download->add_flag("--json", args.json,
                     "standard output gets one JSON object a line: each progress event and "
                     "message, and a result object per port at the end; no progress on "
                     "standard error");
  download->add_option("--trace", args.trace,
                       "writes every byte both ways, in hex with time deltas, to this file (with "
                       "several ports, to FILE.PORT, the port's name with \"_\" for any "
                       "character other than a letter, digit, \"-\" or \"_\")");
  CLI::Option* backup = download->add_option(
      "--backup", args.backup,
      "reads the calculator's whole flash into this file before anything is written to it, "
      "and goes on only when the copy is complete on the disk (with several ports, FILE.PORT "
      "as for --trace); takes some 90 seconds at 115200 baud");
  download->add_flag("--force", args.force, "with --backup: replaces an existing file")
      ->needs(backup);
  download->add_flag(
      "--verify", args.verify,
      "writes with the verifying loader: every page checked by a CRC-16 and answered, then "
      "the calculator's CRC-32 of its flash, read back, compared with the image's before it "
      "may start the new system (a difference resets it into its boot monitor and the "
      "download runs once more). Waits at most 1 s for each page's answer (and 1 s more "
      "after a flush), 5 s for the CRC-32 of 128 KiB (some 7.3 million cycles at about 56 a byte: "
      "0.15 s at "
      "48 MHz), 2 s for the answer to the go-ahead");
  download->add_option("FILE", args.file, "the image file")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error, out, err);
    return code == 0 ? kExitSuccess : kExitUsage;
  }
  try {
    if (list.Chosen()) return list.Run(out);
    if (flash.Chosen()) return flash.Run(out, err, err_is_terminal, stop_requested);
    return DownloadCommand(args, out, err, err_is_terminal, stop_requested, answers).Run();
  } catch (const std::exception& error) {
    err << EscapedText(std::string("tilmo-cli: ") + error.what()) << '\n';
    return kExitInternal;
  }
}

}  // namespace tilmo::cli
