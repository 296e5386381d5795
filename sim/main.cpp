// SPDX-License-Identifier: GPL-2.0-or-later
// tilmo-sim: the virtual calculator as a process, offered as an emulator pipe or a serial port.
#include <signal.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/fault.h"
#include "sim/pipe_server.h"
#include "sim/pty_server.h"
#include "sim/random_faults.h"
#include "sim/summary.h"
#include "sim/virtual_calculator.h"

namespace {

using tilmo::sim::Fault;
using tilmo::sim::Options;
using tilmo::sim::PipeServer;
using tilmo::sim::PtyServer;
using tilmo::sim::VirtualCalculator;

// The fault forms and the default page count come from the simulator's own code, so the help
// follows them. The page size, base address and summary field names are plain text here and must
// be changed by hand along with the model.
std::string Footer() {
  return "Faults (--fault, repeatable; pages count from 0, XModem blocks from 1, flash reads\n"
         "from 0: the session's read commands whose address lies in the flash):\n" +
         tilmo::sim::FaultForms() +
         "\nThe flash model: " + std::to_string(tilmo::sim::kDefaultFlashPages) +
         " pages of 256 bytes from 0x00100000 unless --flash-pages says otherwise; erased bytes "
         "are 0xFF.\nFlash mode register bit 7 set: no erase before programming.\n"
         "At exit one line on standard error says what the run did. --summary FILE writes the "
         "whole record as one line of JSON (- for standard output): sessions, pages_programmed, "
         "pages_refused, flash_commands_refused, register_writes, flash_reads, nvm_bits, "
         "reset_seen, ended_by (reset | closed | hangup | dropped | stopped | error), core_error "
         "when the code crashed, faults (as --fault forms), flash_cksum (what `cksum` prints "
         "first for the flash). With --per-session a line comes for each session as it ends, "
         "before the one at exit: JSON with --summary, else the short form on standard error.\n";
}

// Writes every byte on the line with the time since the entry before, as the client's trace
// does: ">" host to calculator, "<" calculator to host, lower-case hex.
class LineTrace {
 public:
  // A failed open does not throw; it only leaves the stream failed, so the caller has to ask Ok()
  // before it relies on the trace.
  explicit LineTrace(const std::string& path) : out_(path, std::ios::trunc) {}
  bool Ok() const { return static_cast<bool>(out_); }
  // Link reports host bytes from its reader thread and device bytes from whichever thread delivers
  // them, so calls can overlap. The lock keeps each entry's line whole and guards last_.
  void Record(bool from_host, std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    // Read under the lock: entries are then written in the order of their times, and no difference
    // comes out negative.
    const auto now = std::chrono::steady_clock::now();
    // The first entry has nothing before it and shows 0.000. An entry 12.5 ms after the one before
    // starts with "+    12.500 ms", the number padded to ten places.
    const double ms = last_ ? std::chrono::duration<double, std::milli>(now - *last_).count() : 0.0;
    last_ = now;
    // An ordinary head takes 16 characters and the terminator. A very long gap widens the number,
    // and snprintf cuts the text rather than run past the array.
    char head[32];
    std::snprintf(head, sizeof head, "+%10.3f ms %c", ms, from_host ? '>' : '<');
    out_ << head;
    for (std::uint8_t byte : bytes) {
      char hex[4];
      std::snprintf(hex, sizeof hex, " %02x", byte);
      out_ << hex;
    }
    // Flushed at each entry, so the trace can be followed during the run and loses no finished
    // entry if the process dies.
    out_ << '\n' << std::flush;
  }

 private:
  std::mutex mutex_;
  std::ofstream out_;
  // Empty until the first entry; a steady clock, so setting the system time does not disturb the
  // differences.
  std::optional<std::chrono::steady_clock::time_point> last_;
};

// Where the sessions' records go: the JSON lines to --summary's file or standard output, the
// short lines to standard error for a person watching.
class SummaryOut {
 public:
  // An empty path leaves json_ null, which the other methods read as "no JSON wanted". A file is
  // emptied as soon as it is opened, before any session has run.
  explicit SummaryOut(const std::string& path) {
    if (path == "-") {
      json_ = &std::cout;
    } else if (!path.empty()) {
      file_.open(path, std::ios::trunc);
      json_ = &file_;
    }
  }
  // Without --summary there is nothing that could fail to open, so a null json_ counts as good.
  bool Ok() const { return json_ == nullptr || static_cast<bool>(*json_); }
  // One form or the other, never both: with JSON on, standard error stays quiet until the total.
  // std::endl flushes, so a program reading the output sees each session as it is reported.
  void Session(const tilmo::sim::Summary& session) {
    if (json_) {
      *json_ << session.ToJson() << std::endl;
    } else {
      std::cerr << "tilmo-sim: " << session.ToLine() << std::endl;
    }
  }
  // Unlike Session, this gives the short line on standard error in any case and adds the JSON line
  // when it was asked for.
  void Total(const tilmo::sim::Summary& total) {
    if (json_) *json_ << total.ToJson() << std::endl;
    std::cerr << "tilmo-sim: " << total.ToLine() << std::endl;
  }

 private:
  std::ofstream file_;
  // Not owned. With a file it points at file_ in this same object, so a SummaryOut has to stay
  // where it was built.
  std::ostream* json_ = nullptr;
};

// Replaces what bytes held. An empty file is a success with no bytes, which main then loads like
// any other image.
bool ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// A failed open needs no test of its own: the stream stays failed through the write, and the
// result shows it. Earlier contents are gone once the open succeeds.
bool WriteFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "The virtual calculator: a boot monitor, an ARM core that runs the uploaded page loader, "
      "and a flash model, offered as an emulator pipe or a pseudo-terminal.",
      "tilmo-sim"};
  // The options below bind to these variables by reference. They keep their defaults until
  // CLI11_PARSE fills them in, so nothing before that may act on them.
  std::string pipe_name;
  std::string pty_path;
  std::string flash_in;
  std::string flash_out;
  std::vector<std::string> fault_texts;
  std::string trace_path;
  std::string summary_path;
  bool once = false;
  bool per_session = false;
  // Optional rather than a plain number, so that seed 0 is a real seed and differs from the option
  // being absent.
  std::optional<std::uint64_t> random_seed;
  Options options;
  auto* pipe = app.add_option("--pipe", pipe_name,
                              "offer the emulator pipe NAME (a socket in $XDG_RUNTIME_DIR/tilmo, "
                              "or /tmp/tilmo-<uid>); the tool lists names like CV01");
  auto* pty = app.add_option("--pty", pty_path,
                             "offer a pseudo-terminal whose slave is reached through the symbolic "
                             "link PATH, to be opened as a serial port");
  pipe->type_name("NAME");
  pty->type_name("PATH");
  // Giving both is refused by the parser. Giving neither is not an error to it, so that is tested
  // after parsing.
  pipe->excludes(pty);
  pty->excludes(pipe);
  app.add_option("--baud", options.baud,
                 "pace the line at this rate, 10 bits per byte (absent: instant)")
      ->type_name("N")
      ->check(CLI::PositiveNumber);
  app.add_option("--page-ms", options.page_ms,
                 "milliseconds each flash command keeps the controller busy (default 0)")
      ->type_name("MS")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--latency", options.latency_ms,
                 "hold every byte to the host back this many milliseconds after it was sent, "
                 "as a USB serial adapter's latency timer does (default 0)")
      ->type_name("MS")
      ->check(CLI::Range(0, 10000));
  app.add_option("--flash-pages", options.flash_pages, "pages of flash to model (default 512)")
      ->type_name("N")
      ->check(CLI::Range(1, 4096));
  app.add_option("--flash-in", flash_in, "load the flash from FILE at start (the rest erased)")
      ->type_name("FILE");
  app.add_option("--flash-out", flash_out, "write the whole flash to FILE at exit")
      ->type_name("FILE");
  app.add_option("--fault", fault_texts, "misbehave as FAULT (forms below); repeatable")
      ->type_name("FAULT");
  app.add_option("--trace", trace_path,
                 "log every byte on the line to FILE with the time since the one before "
                 "(\">\" from the host, \"<\" to it, as the client's trace)")
      ->type_name("FILE");
  app.add_flag("--once", once,
               "exit when the first session ends: reset, hang-up or the host closing");
  app.add_option("--random-faults", random_seed,
                 "draw each session's fault from SEED: none, or one of the forms below with "
                 "its numbers drawn (on top of --fault)")
      ->type_name("SEED");
  bool every_form = false;
  app.add_flag("--every-form", every_form,
               "with --random-faults: draw half the sessions' faults from the line's forms that "
               "only a loader with CRC-checked frames can see (any bytes lost or added in any "
               "page, the last one and the go-ahead after it included, two flips of one bit)");
  bool relay_forms = false;
  app.add_flag("--relay-forms", relay_forms,
               "with --random-faults: draw a quarter of the sessions' faults from the forms a "
               "relay on the line adds (garble-reply, hold-reply, close-in-page), any page and "
               "the last ones more often; without it a seed draws what it always drew");
  bool byte_forms = false;
  app.add_flag("--byte-forms", byte_forms,
               "with --random-faults: draw a quarter of the sessions' faults from the forms that "
               "strike at a number of the host's bytes (flip-at, drop-at, extra-at, "
               "hangup-at-byte, close-at), anywhere in an agent's write of a full image and its "
               "last frames more often; without it a seed draws what it always drew");
  app.add_flag("--fresh-flash", options.fresh_flash,
               "start each session from an erased flash with no non-volatile bit set");
  app.add_option("--summary", summary_path,
                 "write the run's record at exit to FILE as one line of JSON (- for standard "
                 "output)")
      ->type_name("FILE");
  app.add_flag("--per-session", per_session,
               "give each session's line as it ends, before the one at exit");
  app.footer(Footer());
  app.set_version_flag("--version", "tilmo-sim " TILMO_VERSION);
  // This macro returns from main on a bad command line, and also after --help or --version. No
  // file or socket has been opened by then.
  CLI11_PARSE(app, argc, argv);

  if (pipe_name.empty() && pty_path.empty()) {
    std::cerr << "tilmo-sim: give --pipe NAME or --pty PATH\n";
    return 2;
  }
  for (const std::string& text : fault_texts) {
    const auto fault = tilmo::sim::ParseFault(text);
    if (!fault) {
      // Text that FaultLimits has something to say about gets that as its message; otherwise it is
      // reported as unknown. Either way the first bad fault ends the run.
      if (const std::string limits = tilmo::sim::FaultLimits(text); !limits.empty()) {
        std::cerr << "tilmo-sim: bad fault \"" << text << "\": " << limits << " (see --help)\n";
      } else {
        std::cerr << "tilmo-sim: unknown fault \"" << text << "\" (see --help)\n";
      }
      return 2;
    }
    options.faults.push_back(*fault);
  }

  // Opened before anything is served, so a path that cannot be written stops the run at the start
  // instead of losing the record at the end.
  SummaryOut summary(summary_path);
  if (!summary.Ok()) {
    std::cerr << "tilmo-sim: cannot write " << summary_path << "\n";
    return 2;
  }

  // Declared before the calculator and the servers, which are therefore destroyed first: the
  // callback below holds a reference to this pointer and must not outlive it.
  std::unique_ptr<LineTrace> trace;
  if (!trace_path.empty()) {
    trace = std::make_unique<LineTrace>(trace_path);
    if (!trace->Ok()) {
      std::cerr << "tilmo-sim: cannot write " << trace_path << "\n";
      return 2;
    }
    options.on_line = [&trace](bool from_host, std::span<const std::uint8_t> bytes) {
      trace->Record(from_host, bytes);
    };
  }

  // Without a seed no RandomFaults is built and the flag would do nothing, so the combination is
  // refused rather than passed over.
  if (relay_forms && !random_seed) {
    std::cerr << "tilmo-sim: --relay-forms draws faults only with --random-faults SEED\n";
    return 2;
  }
  if (byte_forms && !random_seed) {
    std::cerr << "tilmo-sim: --byte-forms draws faults only with --random-faults SEED\n";
    return 2;
  }
  std::unique_ptr<tilmo::sim::RandomFaults> random_faults;
  if (random_seed) {
    random_faults = std::make_unique<tilmo::sim::RandomFaults>(*random_seed, every_form,
                                                               relay_forms, byte_forms);
    // One generator serves the whole run, and the callback refers to it, so it too is declared
    // ahead of the calculator.
    options.draw_faults = [&random_faults] { return random_faults->Next(); };
  }

  // Options must be complete here: faults, trace and fault drawing are all set above.
  VirtualCalculator calculator(options);
  if (!flash_in.empty()) {
    std::vector<std::uint8_t> image;
    if (!ReadFile(flash_in, image)) {
      std::cerr << "tilmo-sim: cannot read " << flash_in << "\n";
      return 2;
    }
    // Only a warning; the run goes on. At 256 bytes a page, 512 pages make 131072 bytes, so an
    // image of 131073 bytes gets this message.
    if (image.size() > calculator.Flash().size()) {
      std::cerr << "tilmo-sim: " << flash_in << " is larger than the flash; the rest is ignored\n";
    }
    calculator.LoadFlash(image);
  }

  // Signals are taken here, by waiting for them, not by handlers on whichever thread.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  // Must come before the servers are built: PipeServer starts a thread in its constructor, and a
  // new thread inherits this mask. A thread with these signals unblocked could take one and end
  // the process without the flash or the summary being written.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // A write to a reader that has gone then fails with EPIPE instead of killing the process. Link's
  // send asks for this itself, but plain writes, such as those to standard output, cannot.
  signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<PipeServer> pipe_server;
  std::unique_ptr<PtyServer> pty_server;
  // The constructors report a name in use, a path that is too long or a failed bind by throwing.
  // Past this block exactly one of the two pointers is set, and the code below relies on it.
  try {
    if (!pipe_name.empty()) {
      pipe_server = std::make_unique<PipeServer>(calculator, pipe_name, once);
      std::cerr << "tilmo-sim: serving pipe " << pipe_server->Path() << "\n";
    } else {
      pty_server = std::make_unique<PtyServer>(calculator, pty_path, once);
      std::cerr << "tilmo-sim: serving " << pty_server->Path() << " -> " << pty_server->SlavePath()
                << "\n";
    }
  } catch (const std::exception& error) {
    std::cerr << "tilmo-sim: " << error.what() << "\n";
    return 2;
  }

  const auto next_session = [&](std::chrono::milliseconds limit) {
    return pipe_server ? pipe_server->WaitForSession(limit) : pty_server->WaitForSession(limit);
  };
  // Sessions are collected from the server even without --per-session; they are just not printed.
  // An empty value means the wait ran out.
  const auto report = [&](const std::optional<tilmo::sim::Summary>& session) {
    if (session && per_session) summary.Session(*session);
  };
  const timespec no_wait = {0, 0};
  for (;;) {
    // With a zero timeout this only looks: it gives the signal's number, or -1 when none is
    // pending. The wait for a session below paces the loop, so a signal is noticed after about 50
    // ms at most.
    if (sigtimedwait(&signals, nullptr, &no_wait) > 0) break;
    report(next_session(std::chrono::milliseconds(50)));
    if (pipe_server ? pipe_server->Finished() : pty_server->Finished()) break;
  }
  // PipeServer's Stop only asks its thread to end, and the cut-short session is recorded a little
  // later. Hence the loop below allows ten seconds for the first record and then takes further
  // ones without waiting.
  if (pipe_server) pipe_server->Stop();
  if (pty_server) pty_server->Stop();
  // Sessions that ended meanwhile, the one cut short by the stop included.
  for (auto session = next_session(std::chrono::seconds(10)); session;
       session = next_session(std::chrono::milliseconds(0))) {
    report(session);
  }
  // Destroying the PipeServer joins its thread and removes the socket. This comes before the flash
  // and the total are read, so no session can still be changing them.
  pipe_server.reset();
  pty_server.reset();

  // 2 is returned above when serving never began; 1 means the run took place but the flash could
  // not be written. The total is still reported in that case.
  int status = 0;
  if (!flash_out.empty() && !WriteFile(flash_out, calculator.Flash())) {
    std::cerr << "tilmo-sim: cannot write " << flash_out << "\n";
    status = 1;
  }
  summary.Total(calculator.Total());
  return status;
}
