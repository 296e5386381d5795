// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "channel/io_object.h"
#include "cli/console_progress.h"
#include "cli/context.h"
#include "cli/escaped_text.h"
#include "cli/json_lines.h"
#include "cli/read_display.h"
#include "cli/report.h"
#include "cli/trace_file.h"

namespace CLI {
class App;
}

namespace tilmo::cli {

// The options every command on one calculator's monitor takes.
struct SessionOptions {
  std::string port;
  bool quiet = false;
  bool json = false;
  std::string trace;
};

// Adds them to `command`, for `read` and `verify`.
void AddSessionOptions(CLI::App& command, SessionOptions& options);

// The displays that a command's options and the error stream pick: none for --quiet or --json
// (JSON lines then for a read), a redrawn bar on a terminal, plain lines otherwise.
struct OutputChoice {
  bool json = false;
  bool quiet = false;
  bool err_is_terminal = false;

  ConsoleProgress::Style Progress() const;
  ReadDisplay::Style Read() const;
};

// Opens and empties the trace file at `path`, following a link there, where one is asked for
// (`path` not empty); why not, otherwise empty. `image` may not be the trace.
std::string OpenTrace(const std::string& path, const std::string& image, TraceFile& trace);

// The trace's first lines: the client, its version and command, the port and the image (none
// for a read), and how to read the lines that follow.
void WriteTraceHeader(TraceFile& trace, const std::string& command, const std::string& port,
                      const std::string& file);

// A port's channel as a command gets it, or why not: traced when the trace is open, and closed
// by a stop request, when `on_stop` runs.
struct OpenedChannel {
  std::unique_ptr<TIOObject> io;
  Report failure;  // without `io`: the system's message and what stood in the way
  // With `io`: another program that reads the line too, said in a line for the user (and in the
  // trace already); empty where none is seen.
  std::string shared_warning;
};
// `received`, where given, counts the bytes read from it.
OpenedChannel OpenChannel(const std::string& port, TraceFile& trace, const StopQuery& stop,
                          std::function<void()> on_stop = {}, std::int64_t* received = nullptr);

// A failure's lines on the error stream: its cause first (what happened, what to do), then its
// summary (the system's message), each once.
void PrintFailure(const Report& report, EscapedLines& messages);

// One command's run against one calculator's boot monitor (`read`, `verify`): the port chosen
// and opened with its trace and its stop, the monitor woken, the progress, and at the end the
// report as lines or as the JSON result.
class Session {
 public:
  Session(const char* command, const CommandContext& context, bool json, bool quiet);

  // Chooses the port (`requested`, or the only one listed), opens it and wakes its monitor; the
  // failure otherwise.
  std::optional<Report> Connect(const std::string& requested, TraceFile& trace);

  TIOObject& IO() { return *io_; }
  ReadDisplay& Display() { return display_; }

  // Closes the channel and prints the report (a stop request in place of a failure); the exit
  // status.
  int Finish(Report report);

 private:
  const char* command_;
  std::ostream& out_;
  EscapedLines messages_;
  JsonLines json_lines_;
  bool json_;
  bool quiet_;
  StopQuery stop_;
  ReadDisplay display_;
  std::string port_;
  std::unique_ptr<TIOObject> io_;
  std::int64_t start_ = 0;
  std::int64_t received_ = 0;  // bytes read from the channel
};

}  // namespace tilmo::cli
