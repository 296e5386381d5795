// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/flash_commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "channel/clock.h"
#include "channel/io_object.h"
#include "channel/trace_io.h"
#include "cli/causes.h"
#include "cli/escaped_text.h"
#include "cli/exit_codes.h"
#include "cli/flash_copy.h"
#include "cli/json_lines.h"
#include "cli/port_choice.h"
#include "cli/read_display.h"
#include "cli/stoppable_io.h"
#include "cli/trace_file.h"
#include "frontend/image_check.h"
#include "frontend/load_file.h"
#include "frontend/outcome_messages.h"
#include "protocol/padded_image.h"

namespace tilmo::cli {

namespace {

// How a read or a verify ended, for the lines and the JSON result.
struct FlashReport {
  // Starts as success, so a path that ends without success has to set this before Finish.
  int code = kExitSuccess;
  // The result line: standard output gets it after a success, the error stream after a failure.
  std::string summary;
  // Left empty by a success, which the JSON result shows as null.
  std::string cause;
  int pages_read = 0;
  // -1 means that no comparison was completed, also in a verify that failed on the way; 0 means
  // that the pages were compared and all matched.
  int pages_differing = -1;  // verify only
  // Filled in by Finish; stays 0 when the run was refused before a port was chosen.
  double seconds = 0;
};

// The first few numbers and how many there are: "3, 400" or "3, 4, 5, 6, 7, 8, 9, 10, ...".
std::string PageList(const std::vector<int>& pages) {
  constexpr std::size_t kShown = 8;
  std::string text;
  for (std::size_t i = 0; i < std::min(pages.size(), kShown); ++i) {
    text += (i == 0 ? "" : ", ") + std::to_string(pages[i]);
  }
  // Exactly eight pages are listed in full; the dots appear from the ninth on.
  if (pages.size() > kShown) text += ", ...";
  return text;
}

// One command's run against one calculator: the port, the channel with its trace and its stop,
// the lines on the error stream and the JSON result.
class FlashSession {
 public:
  // JSON mode wins over quiet, and quiet over the bar, so `--json --quiet` still uses the JSON
  // style. The stop query is held by reference inside the lambda, so the caller's object has to
  // outlive the session; an empty one counts as no signal.
  FlashSession(const char* command, std::ostream& out, std::ostream& err, bool err_is_terminal,
               bool json, bool quiet, const StopQuery& stop)
      : command_(command),
        out_(out),
        messages_(err),
        json_lines_(out),
        json_(json),
        stop_([&stop] { return stop ? stop() : 0; }),
        display_(err,
                 json              ? ReadDisplay::Style::Json
                 : quiet           ? ReadDisplay::Style::None
                 : err_is_terminal ? ReadDisplay::Style::Bar
                                   : ReadDisplay::Style::Lines,
                 &json_lines_, {}) {}

  // Ends before the channel: the line, and in JSON mode the result.
  int Refuse(int code, const std::string& cause, const std::string& summary = {}) {
    report_.code = code;
    report_.cause = cause;
    // Without a summary both texts are the same, and Finish then prints just one line.
    report_.summary = summary.empty() ? cause : summary;
    // The status returned can differ from `code`: Finish puts the stop's status in its place when
    // a signal has arrived.
    return Finish();
  }

  // Opens the port and wakes its monitor; false after a refusal, with the report made.
  bool Connect(const std::string& requested, TraceFile& trace) {
    // An empty request becomes nullopt, which leaves the choice to the connections found. A choice
    // without a name is a refusal and carries its reason.
    const PortChoice choice = ChoosePort(
        requested.empty() ? std::nullopt : std::optional(requested), TIOObject::ListConnections());
    if (!choice.name) {
      Refuse(kExitNoPortChosen, choice.refusal);
      return false;
    }
    // Kept from here on, so that the JSON result names the port even if opening it fails; a
    // refusal before this shows null.
    port_ = *choice.name;
    display_.SetPort(port_);
    // Started before the port is opened, so the reported seconds include opening it and waking the
    // monitor.
    start_ = PerfCounter();
    std::unique_ptr<TIOObject> io = TIOObject::OpenIOObject(port_);
    if (trace.IsOpen()) {
      trace.Line("# tilmo-cli " TILMO_VERSION " " + std::string(command_) + ", port " + port_);
      // Written before the null check below, so that a failed opening leaves its line in the trace
      // too.
      trace.Line(io ? "open " + port_ : "open " + port_ + " failed");
      // The trace wraps the port and the stop below wraps the trace, so a call passes the stop
      // first, then the trace, then the port.
      if (io) io = std::make_unique<TTraceIO>(std::move(io), trace.Sink());
    }
    if (!io) {
      // The dereference relies on MessageFor having a text for this fixed outcome. Verify passes
      // an outcome that varies and tests the result first.
      const OutcomeMessage message = *MessageFor(CommandOutcome::NoConnection, TransferFault::None);
      Refuse(kExitNoConnection, NoConnectionCause(port_), message.caption + ": " + message.text);
      return false;
    }
    // Set only once the port is open; Finish takes a null io_ to mean that there is no channel to
    // close.
    io_ = std::make_unique<TStoppableIO>(std::move(io), stop_);
    if (!ConnectMonitor(*io_)) {
      const OutcomeMessage message = *MessageFor(CommandOutcome::NoMonitor, TransferFault::None);
      // A channel that is still open means the monitor stayed silent, so the cause is advice on
      // cable and port. A closed one has a reason of its own, which is shown instead.
      Refuse(kExitNoMonitor,
             io_->IsOpen() ? "nothing answered on " + port_ +
                                 ": check the cable, that the port is the calculator's, and that "
                                 "the calculator is waiting in its boot monitor"
                           : DescribeChannelEnd(io_->EndCause()),
             message.caption + ": " + message.text);
      return false;
    }
    return true;
  }

  // Valid only after Connect has returned true; before that there may be no channel to
  // dereference.
  TIOObject& IO() { return *io_; }
  ReadDisplay& Display() { return display_; }
  // Callers fill this in before Finish, which reads it and may overwrite it.
  FlashReport& Report() { return report_; }

  // Closes the channel, prints the lines and the JSON result; the exit status.
  int Finish() {
    // Comes before the output below, so that the progress display is over when the result is
    // written.
    display_.Finish();
    // Closed here and not left to the destructor: Read and Verify declare their trace file after
    // the session, so it is destroyed first.
    if (io_) io_->Close();
    // A signal that arrives once the work has succeeded does not undo the success. Any other
    // result gives way to the stop: a read that failed with 14 after Ctrl-C ends with 130.
    if (const int signal = stop_(); signal != 0 && report_.code != kExitSuccess) {
      report_.code = ExitCodeForStop(signal);
      report_.cause = "stopped; nothing on the calculator was changed";
      report_.summary = report_.cause;
    }
    // 0 means that Connect never got as far as starting the clock.
    if (start_ != 0) {
      report_.seconds =
          static_cast<double>(PerfCounter() - start_) / static_cast<double>(PerfFrequency);
    }
    if (json_) {
      JsonObject object;
      object.Text("type", "result").Text("command", command_);
      // Port, pages_differing and cause are written as null when there is nothing to tell, so that
      // the result has the same keys in each case.
      if (port_.empty()) {
        object.Null("port");
      } else {
        object.Text("port", port_);
      }
      object.Text("outcome", std::string(ExitCodeName(report_.code)))
          .Integer("exit_status", report_.code)
          .Integer("pages_read", report_.pages_read);
      if (report_.pages_differing >= 0) {
        object.Integer("pages_differing", report_.pages_differing);
      } else {
        object.Null("pages_differing");
      }
      object.Decimal("seconds", report_.seconds).Text("message", report_.summary);
      if (report_.cause.empty()) {
        object.Null("cause");
      } else {
        object.Text("cause", report_.cause);
      }
      json_lines_.Write(object);
    } else if (report_.code == kExitSuccess) {
      // out_ is the plain stream, so the summary, which can hold a file name, is escaped here;
      // messages_ escapes its lines itself.
      out_ << EscapedText(report_.summary) << '\n';
    } else {
      // Equal texts are printed once, as the cause with its prefix. After a missing monitor they
      // differ, and both lines appear.
      if (report_.summary != report_.cause) messages_ << report_.summary << '\n';
      if (!report_.cause.empty()) messages_ << "tilmo-cli: " << report_.cause << '\n';
    }
    return report_.code;
  }

 private:
  const char* command_;
  std::ostream& out_;
  EscapedLines messages_;
  // Declared before display_, which is given its address: members are built in this order and
  // destroyed in reverse.
  JsonLines json_lines_;
  bool json_;
  // Used both by the channel, to break off a transfer, and by Finish, to name the signal.
  StopQuery stop_;
  ReadDisplay display_;
  std::string port_;
  std::unique_ptr<TIOObject> io_;
  FlashReport report_;
  std::int64_t start_ = 0;
};

// The trace file, when asked for; a refusal otherwise empty.
std::string OpenTrace(const std::string& path, const std::string& image, TraceFile& trace) {
  // Leaves the trace unopened, which Connect sees through IsOpen and then adds no trace layer.
  if (path.empty()) return {};
  std::string refusal = trace.Open(path, image, TraceFile::Links::Follow);
  // Started only once it has opened; the first refusal of the two is the one returned.
  if (refusal.empty()) refusal = trace.Start();
  return refusal;
}

}  // namespace

// CLI11 keeps references to the members bound here, so this object has to stay at its address
// until parsing is over. Both subcommands write to the same members, FILE and IMAGE both to file_,
// which works because one run carries out one of them.
FlashCommands::FlashCommands(CLI::App& app) {
  read_ = app.add_subcommand(
      "read",
      "Reads the calculator's whole flash (128 KiB, 512 pages) into FILE, through the boot "
      "monitor, each page twice. Nothing on the calculator changes; it stays in its boot "
      "monitor, ready for a download. Takes some 90 seconds at 115200 baud.");
  verify_ = app.add_subcommand(
      "verify",
      "Reads the pages that IMAGE covers (padded with zeros to a whole page, as a download "
      "writes them) and says whether the calculator holds exactly that image, and if not which "
      "pages differ. Exit status 0 only when every page matches.");
  for (CLI::App* command : {read_, verify_}) {
    command->add_option("--port,-p", port_,
                        "connection to use: a serial port or an emulator pipe, as for download "
                        "(default: the only one listed)");
    command->add_flag("--quiet,-q", quiet_, "no progress, only messages and the result");
    command->add_flag("--json", json_,
                      "standard output gets one JSON object a line: progress, then the result");
    command->add_option("--trace", trace_, "writes every byte both ways to this file");
  }
  read_->add_flag("--force", force_, "replaces FILE where it exists");
  read_->add_option("FILE", file_, "where the copy of the flash goes")->required();
  verify_->add_option("IMAGE", file_, "the image file to compare with")->required();
}

bool FlashCommands::Chosen() const {
  // Means something only after the arguments have been parsed.
  return read_->parsed() || verify_->parsed();
}

int FlashCommands::Run(std::ostream& out, std::ostream& err, bool err_is_terminal,
                       const StopQuery& stop) {
  // Call only when Chosen is true: with neither subcommand parsed this would go on to Verify.
  return read_->parsed() ? Read(out, err, err_is_terminal, stop)
                         : Verify(out, err, err_is_terminal, stop);
}

int FlashCommands::Read(std::ostream& out, std::ostream& err, bool err_is_terminal,
                        const StopQuery& stop) {
  FlashSession session("read", out, err, err_is_terminal, json_, quiet_, stop);
  // Checked before the port is opened, so that an unusable target is refused at once and not after
  // a long read.
  if (const std::string refusal = CheckCopyTarget("the file", file_, {}, force_);
      !refusal.empty()) {
    return session.Refuse(kExitUsage, refusal);
  }
  TraceFile trace;
  if (const std::string refusal = OpenTrace(trace_, file_, trace); !refusal.empty()) {
    return session.Refuse(kExitUsage, refusal);
  }
  // A failed Connect has already called Finish; calling it again would print the result twice.
  if (!session.Connect(port_, trace)) return session.Report().code;
  const CopyReport copy = SaveFlashCopy(session.IO(), "the file", file_, force_, session.Display());
  // Copied over before Finish, so that a stop can still replace a failure's code and texts.
  FlashReport& report = session.Report();
  report.code = copy.code;
  report.summary = copy.summary;
  report.cause = copy.cause;
  report.pages_read = copy.pages_read;
  return session.Finish();
}

int FlashCommands::Verify(std::ostream& out, std::ostream& err, bool err_is_terminal,
                          const StopQuery& stop) {
  FlashSession session("verify", out, err, err_is_terminal, json_, quiet_, stop);
  if (const std::optional<CommandOutcome> refusal = CheckImage(file_)) {
    // The file name serves as the cause, and as the summary too if the outcome has no message.
    const auto message = MessageFor(*refusal, TransferFault::None);
    return session.Refuse(ExitCodeFor(*refusal), file_,
                          message ? message->caption + ": " + message->text : file_);
  }
  // Loaded in full before the port is opened, so an unreadable image costs no time on the line.
  const ImageRead image = LoadImageFile(file_);
  if (!image.error.empty()) return session.Refuse(kExitFileOpenError, image.error);
  TraceFile trace;
  if (const std::string refusal = OpenTrace(trace_, file_, trace); !refusal.empty()) {
    return session.Refuse(kExitUsage, refusal);
  }
  if (!session.Connect(port_, trace)) return session.Report().code;

  // With 256-byte pages, an image of 1000 bytes becomes 1024 bytes, or 4 pages, and the division
  // below leaves no remainder.
  const TAB padded = PadToPages(image.bytes);
  const int pages = static_cast<int>(padded.size() / kPageSize);
  ReadDisplay& display = session.Display();
  // Reads from page 0 just as many pages as the image covers; what the flash holds beyond them is
  // not compared.
  const FlashReadResult read = ReadFlash(session.IO(), 0, pages, [&display](int done, int total) {
    display.Page("verifying", done, total);
  });
  FlashReport& report = session.Report();
  // Set before the fault is looked at, so that a failed read still reports how far it came. Pages
  // read again below are not added.
  report.pages_read = read.pages_read;
  if (read.fault != FlashReadFault::None) {
    report.code = kExitReadFailed;
    report.cause = FlashReadCause(read);
    report.summary = "the flash could not be read: " + report.cause;
    return session.Finish();
  }
  // A page that differs is read once more before it is reported, so that the line cannot make
  // a difference that the flash does not hold.
  std::vector<int> differing;
  for (int page = 0; page < pages; ++page) {
    // Widened before the multiplication, as an iterator offset: page 3 starts at 3 * 256 = 768.
    const auto offset = static_cast<std::ptrdiff_t>(page) * kPageSize;
    const auto expected = padded.begin() + offset;
    if (std::equal(expected, expected + kPageSize, read.bytes.begin() + offset)) continue;
    const FlashReadResult again = ReadFlash(session.IO(), page, 1, {});
    // A failed second reading ends the whole verify as a read failure, even if earlier pages
    // differed; pages_differing then stays -1.
    if (again.fault != FlashReadFault::None) {
      report.code = kExitReadFailed;
      report.cause = FlashReadCause(again);
      report.summary = "the flash could not be read: " + report.cause;
      return session.Finish();
    }
    // The second reading holds one page, so it is compared from its own start and not at the
    // offset. It is compared with the image, not with the first reading: a page that matches now
    // is not reported.
    if (!std::equal(expected, expected + kPageSize, again.bytes.begin())) {
      differing.push_back(page);
    }
  }
  // Set after a full match too, so that the JSON result shows 0 and not null.
  report.pages_differing = static_cast<int>(differing.size());
  if (differing.empty()) {
    report.summary = "the calculator holds " + file_ + " (" + std::to_string(pages) + " pages)";
    return session.Finish();
  }
  report.code = kExitImageDiffers;
  // Differing pages 3 and 400 of 512 give "2 of 512 pages differ from" the file, then ": 3, 400".
  report.summary = std::to_string(differing.size()) + " of " + std::to_string(pages) +
                   " pages differ from " + file_ + ": " + PageList(differing);
  report.cause = "the calculator holds something other than " + file_;
  return session.Finish();
}

}  // namespace tilmo::cli
