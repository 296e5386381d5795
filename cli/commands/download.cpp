// SPDX-License-Identifier: GPL-2.0-or-later
// `download`: an image into one calculator, or into several at once, each on its own connection.
#include <CLI/CLI.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "channel/io_object.h"
#include "cli/command.h"
#include "cli/console_progress.h"
#include "cli/escaped_text.h"
#include "cli/flash_copy.h"
#include "cli/help_format.h"
#include "cli/image_refusal.h"
#include "cli/json_report.h"
#include "cli/parallel_download.h"
#include "cli/port_choice.h"
#include "cli/port_download.h"
#include "cli/port_filter.h"
#include "cli/session.h"
#include "cli/terminal_width.h"
#include "cli/texts.h"
#include "cli/trace_file.h"
#include "frontend/outcome_messages.h"
#include "platform/port_example.h"

namespace tilmo::cli {

namespace {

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
  bool classic = false;    // --classic: the page loader, as the dialog writes
  bool all_pages = false;  // --all-pages
  bool verify = false;     // --verify: accepted; every write through the agent is verified
  bool partial = false;    // --partial: an image shorter than the flash
};

// A refusal in the client's own words: its line, which is also its cause.
Report Refused(Ending ending, const std::string& text) {
  return Failed(ending, kProgramPrefix + text, kProgramPrefix + text);
}

// A refusal whose cause is the client's sentence without the program's name.
Report RefusedFor(Ending ending, const std::string& cause) {
  return Failed(ending, kProgramPrefix + cause, cause);
}

// One run of the download command: where its lines go, and its JSON lines when asked for.
class DownloadRun {
 public:
  DownloadRun(const DownloadArgs& args, const CommandContext& context)
      : args_(args),
        out_(context.out),
        err_(context.err),
        messages_(context.err),
        answers_(context.answers),
        output_{args.json, args.quiet, context.err_is_terminal},
        style_(output_.Progress()),
        json_(context.out),
        stop_(context.stop) {}

  int Run();

 private:
  // Ends the command before any port was opened: the lines on the error stream, and in JSON
  // mode a result object with no port; the exit status.
  int Refuse(const Report& report);
  // The ports to flash, or none after a refusal (its exit status in `refused`).
  std::optional<std::vector<std::string>> Ports(std::optional<int>& refused);
  // `download --all`: shows the list and makes sure the user meant it.
  std::optional<std::vector<std::string>> AllPorts(std::optional<int>& refused);
  int One(const std::string& port);
  // The width of the redrawn progress: only a bar asks the terminal.
  int Columns() const { return style_ == ConsoleProgress::Style::Bar ? TerminalColumns() : 80; }
  DownloadChoice Choice() const {
    return args_.classic ? DownloadChoice(PageLoaderKind::Classic)
                         : DownloadChoice(PageLoaderKind::Agent, args_.all_pages);
  }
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
  OutputChoice output_;
  ConsoleProgress::Style style_;
  JsonLines json_;
  StopQuery stop_;
  ImageRead image_;             // read whole before any port is opened
  std::string chosen_because_;  // why the port, where the user did not name it
};

int DownloadRun::Refuse(const Report& report) {
  PrintFailure(report, messages_);
  if (args_.json) json_.Write(ResultObject(std::nullopt, report));
  return report.ExitStatus();
}

int DownloadRun::Run() {
  // The image first: a missing or unusable file is the answer, whatever the port or the trace.
  CheckedImage checked = CheckClientImage(args_.file, ImageUse::Download, args_.partial);
  if (checked.refusal) {
    if (args_.json && checked.message) json_.Write(MessageObject(std::nullopt, *checked.message));
    return Refuse(*checked.refusal);
  }
  image_ = std::move(checked.read);
  std::optional<int> refused;
  const std::optional<std::vector<std::string>> ports = Ports(refused);
  if (!ports) return *refused;
  if (ports->size() == 1 && !args_.all) return One(ports->front());
  return Several(*ports);
}

std::optional<std::vector<std::string>> DownloadRun::Ports(std::optional<int>& refused) {
  if (args_.all) return AllPorts(refused);
  if (args_.ports.size() > 1) {
    if (const auto repeated = RepeatedPort(args_.ports)) {
      refused = Refuse(Refused(Ending::Usage, PortNamedTwiceText(*repeated)));
      return std::nullopt;
    }
    return args_.ports;
  }
  const std::optional<std::string> requested =
      args_.ports.empty() ? std::nullopt : std::optional(args_.ports.front());
  const PortChoice choice = ChoosePort(requested, PortFromEnvironment(), ListConnectionEntries());
  if (!choice.name) {
    refused = Refuse(RefusedFor(Ending::NoPortChosen, choice.refusal));
    return std::nullopt;
  }
  chosen_because_ = choice.reason;
  return std::vector{*choice.name};
}

std::optional<std::vector<std::string>> DownloadRun::AllPorts(std::optional<int>& refused) {
  // Only what can lead to a calculator: a built-in UART may drive a modem or a console.
  std::vector<std::string> listed;
  for (const ConnectionEntry& entry : Matching(ListConnectionEntries(), args_.match)) {
    if (MayBeCalculator(entry)) listed.push_back(entry.name);
  }
  if (listed.empty()) {
    refused = Refuse(Refused(Ending::NoPortChosen, NoCalculatorConnectionText(args_.match)));
    return std::nullopt;
  }
  messages_ << kProgramPrefix << ListedConnectionsText(listed.size()) << '\n';
  for (const std::string& name : listed) messages_ << "  " << name << '\n';
  if (args_.yes) return listed;
  // A serial port may lead to some other device: only a user who saw the list says go.
  if (!answers_.in || !answers_.is_terminal) {
    refused = Refuse(Refused(Ending::Usage, kAllNeedsYes));
    return std::nullopt;
  }
  err_ << FlashQuestionText(listed.size()) << std::flush;
  std::string answer;
  std::getline(*answers_.in, answer);
  if (answer != "y" && answer != "Y" && answer != "yes" && answer != "Yes") {
    refused = Refuse(Refused(Ending::NoPortChosen, kNothingSent));
    return std::nullopt;
  }
  return listed;
}

std::string DownloadRun::CheckBackups(const std::vector<std::string>& ports,
                                      std::vector<std::string>& paths) const {
  paths.assign(ports.size(), {});
  if (args_.backup.empty()) return {};
  for (std::size_t i = 0; i < ports.size(); ++i) {
    paths[i] = ports.size() == 1 ? args_.backup : TracePathFor(args_.backup, ports[i]);
    const std::string trace = args_.trace.empty() ? std::string()
                              : ports.size() == 1 ? args_.trace
                                                  : TracePathFor(args_.trace, ports[i]);
    if (std::string refusal =
            CheckCopyTarget("the backup file", paths[i], args_.file, trace, args_.force);
        !refusal.empty()) {
      return refusal;
    }
  }
  return {};
}

int DownloadRun::One(const std::string& port) {
  std::vector<std::string> backups;
  if (const std::string refusal = CheckBackups({port}, backups); !refusal.empty()) {
    return Refuse(RefusedFor(Ending::Usage, refusal));
  }
  TraceFile trace;
  if (const std::string refusal = OpenTrace(args_.trace, args_.file, trace); !refusal.empty()) {
    return Refuse(RefusedFor(Ending::Usage, refusal));
  }
  if (!args_.quiet) {
    messages_ << kProgramPrefix << SendingText(args_.file, {port})
              << (chosen_because_.empty() ? "" : " (" + chosen_because_ + ")") << '\n';
  }
  ConsoleProgress console(err_, style_, {}, Columns());
  SharedImage image(image_);
  ReadDisplay backup_display(err_, output_.Read(), &json_, port, Columns());
  const PortJob job{port,       args_.file,  image,           trace,   args_.trace,
                    backups[0], args_.force, &backup_display, Choice()};
  if (!args_.json) return DownloadThrough(job, stop_, console, out_, messages_).ExitStatus();
  // Standard output holds JSON lines only.
  std::ostringstream unused;
  JsonDisplay display(json_, port, console);
  const Report report = DownloadThrough(job, stop_, display, unused, messages_);
  json_.Write(ResultObject(port, report));
  return report.ExitStatus();
}

// One trace file per port, all of them opened before any download starts: first every name is
// checked, then each is opened, and none is emptied before every one has been opened, so that a
// run refused on its last trace leaves the others as they were.
std::string DownloadRun::OpenTraces(const std::vector<std::string>& ports,
                                    std::vector<TraceFile>& traces,
                                    std::vector<std::string>& paths) const {
  for (std::size_t i = 0; i < ports.size(); ++i) paths[i] = TracePathFor(args_.trace, ports[i]);
  if (const auto shared = SharedTraceFile(paths)) {
    return SharedTraceText(paths[shared->first], paths[shared->second]);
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

int DownloadRun::Several(const std::vector<std::string>& ports) {
  std::vector<std::string> backups;
  if (const std::string refusal = CheckBackups(ports, backups); !refusal.empty()) {
    return Refuse(RefusedFor(Ending::Usage, refusal));
  }
  std::vector<TraceFile> traces(ports.size());
  std::vector<std::string> trace_paths(ports.size());
  if (!args_.trace.empty()) {
    const std::string refusal = OpenTraces(ports, traces, trace_paths);
    if (!refusal.empty()) return Refuse(RefusedFor(Ending::Usage, refusal));
  }
  if (!args_.quiet) {
    messages_ << kProgramPrefix << SendingText(args_.file, ports) << '\n';
  }
  SharedImage image(image_);
  std::vector<PortJob> jobs;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    jobs.push_back({ports[i], args_.file, image, traces[i], trace_paths[i], backups[i], args_.force,
                    nullptr, Choice()});
  }
  const std::vector<Report> reports =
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

class DownloadCommand final : public Command {
 public:
  explicit DownloadCommand(CLI::App& app) {
    command_ = app.add_subcommand(
        "download",
        "Writes IMAGE into the calculator's flash. Only the pages that differ are written, and "
        "the calculator starts the new system only when its CRC-32 of the flash equals the "
        "image's. With several ports (--port repeated, or --all) the calculators are written at "
        "once, one result line per port.");
    const std::string serial = platform::SerialPortExample();
    CLI::Option* port =
        command_
            ->add_option("--port,-p", args_.ports,
                         "the calculator's connection: a serial port such as " + serial +
                             " or an emulator pipe such as CV01; repeat it for several "
                             "calculators. Default: $TILMO_PORT, else the one USB serial "
                             "adapter or emulator pipe listed")
            ->type_name("NAME")
            ->allow_extra_args(false);
    CLI::Option* all = command_->add_flag(
        "--all", args_.all,
        "every USB serial adapter and emulator pipe listed, at once; asks first, or --yes");
    all->excludes(port);
    command_->add_flag("--yes,-y", args_.yes, "with --all: start without asking")->needs(all);
    command_
        ->add_option("--match", args_.match,
                     "with --all: only the ports with this USB vendor:product or serial "
                     "number (as \"list --long\" shows them)")
        ->type_name("VID:PID|SERIAL")
        ->needs(all);
    command_->add_flag("--quiet,-q", args_.quiet, "no progress, only messages and the result");
    command_->add_flag("--json", args_.json,
                       "one JSON object a line on standard output: progress, messages, a "
                       "result per port");
    command_
        ->add_option("--trace", args_.trace,
                     "every byte both ways, with time deltas, into FILE (several ports: "
                     "FILE.PORT)")
        ->type_name("FILE");
    CLI::Option* backup = command_
                              ->add_option("--backup", args_.backup,
                                           "first the calculator's whole flash into FILE (some "
                                           "12 seconds); nothing is written unless the copy is "
                                           "complete (several ports: FILE.PORT)")
                              ->type_name("FILE");
    command_->add_flag("--force", args_.force, "with --backup: replaces an existing FILE")
        ->needs(backup);
    CLI::Option* all_pages = command_->add_flag(
        "--all-pages", args_.all_pages, "writes every page, also those the calculator holds");
    CLI::Option* classic = command_->add_flag(
        "--classic", args_.classic,
        "writes with the page loader, as the dialog does: no CRC of the flash at the end");
    classic->excludes(all_pages);
    command_
        ->add_flag("--verify", args_.verify,
                   "changes nothing (every download but --classic is verified); kept for "
                   "scripts")
        ->excludes(classic);
    command_->add_flag("--partial", args_.partial,
                       "writes an image shorter than the flash: its own pages only, and the "
                       "calculator is not restarted");
    command_->add_option("IMAGE", args_.file, "the raw image to write: 128 KiB, the whole flash")
        ->required();
    command_->footer(
        ExamplesFooter({"download os.bin", "download --port " + serial + " --backup old.bin os.bin",
                        "download --all --yes os.bin"}));
  }

  bool Chosen() const override { return command_->parsed(); }

  int Run(const CommandContext& context) override { return DownloadRun(args_, context).Run(); }

 private:
  CLI::App* command_;
  DownloadArgs args_;
};

}  // namespace

std::unique_ptr<Command> MakeDownloadCommand(CLI::App& app) {
  return std::make_unique<DownloadCommand>(app);
}

}  // namespace tilmo::cli
