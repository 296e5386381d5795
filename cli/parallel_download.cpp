// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/parallel_download.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "cli/json_report.h"
#include "cli/progress_board.h"
#include "cli/texts.h"

namespace tilmo::cli {

namespace {

// One download's thread: its own console display on the board, its JSON lines when asked for.
Report RunOne(const PortJob& job, std::size_t row, const StopQuery& stop,
              ConsoleProgress::Style style, ProgressBoard& board, JsonLines* json) {
  BoardStream err(board, row);
  ConsoleProgress::BarDrawer draw;
  // For other styles draw stays empty and no bar is sent to the board.
  if (style == ConsoleProgress::Style::Bar) {
    draw = [&board, row](const std::string& bar) { board.Redraw(row, bar); };
  }
  ConsoleProgress console(err, style, std::move(draw));
  // The single download's result lines are not wanted: each port gets one at the end.
  std::ostringstream unused;
  // An exception leaving a std::jthread's function would end the whole process, so it becomes this
  // port's failed report and the other downloads go on.
  try {
    if (!json) return DownloadThrough(job, stop, console, unused, err);
    // The JSON display wraps the console one, so the board is still updated.
    JsonDisplay display(*json, job.port, console);
    return DownloadThrough(job, stop, display, unused, err);
  } catch (const std::exception& error) {
    const Report report =
        Failed(Ending::Internal, kProgramPrefix + std::string(error.what()), error.what());
    err << report.summary << '\n';
    return report;
  }
}

}  // namespace

// One index links a job, its board row and its report, so reports come back in the order of jobs,
// whichever download ends first.
std::vector<Report> DownloadInParallel(const std::vector<PortJob>& jobs, const StopQuery& stop,
                                       ConsoleProgress::Style style, std::ostream& err,
                                       JsonLines* json, int columns) {
  std::vector<std::string> ports;
  for (const PortJob& job : jobs) ports.push_back(job.port);
  ProgressBoard board(err, ports, style == ConsoleProgress::Style::Bar, columns);
  // Sized before any thread starts: each thread assigns only its own element, so the vector never
  // reallocates under them and needs no lock.
  std::vector<Report> reports(jobs.size());
  {
    std::vector<std::jthread> threads;
    threads.reserve(jobs.size());
    for (std::size_t row = 0; row < jobs.size(); ++row) {
      // row is captured by value because the loop changes it; the rest is captured by reference
      // and outlives the threads, which are joined at the end of this block.
      threads.emplace_back(
          [&, row] { reports[row] = RunOne(jobs[row], row, stop, style, board, json); });
    }
  }  // every download has ended here
  // Closed only after the joins, when no download can still draw on the board.
  board.Close();
  return reports;
}

// Worst means the highest number; an empty list gives the success status.
int WorstExitStatus(const std::vector<Report>& reports) {
  int worst = ExitStatus(Ending::Success);
  for (const Report& report : reports) worst = std::max(worst, report.ExitStatus());
  return worst;
}

// With trace "t.log", port "/dev/ttyUSB0" gives "t.log.dev_ttyUSB0". Different ports can end up
// with one name, as "a.b" and "a_b" do, which SharedTraceFile can detect.
std::string TracePathFor(const std::string& trace, const std::string& port) {
  std::string name = port;
  for (char& c : name) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
    if (!kept) c = '_';
  }
  // "/dev/ttyUSB0" reads better as "dev_ttyUSB0" than "_dev_ttyUSB0".
  if (!port.empty() && port.front() == '/') name.erase(0, 1);
  return trace + "." + name;
}

// Compares paths with ASCII letters lowered, since some file systems ignore case. "t.COM3",
// "t.COM4", "t.com3" gives the pair (0, 2), the earlier index first.
std::optional<std::pair<std::size_t, std::size_t>> SharedTraceFile(
    const std::vector<std::string>& paths) {
  const auto folded = [](std::string path) {
    for (char& c : path) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return path;
  };
  std::map<std::string, std::size_t> seen;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // emplace keeps an existing entry, so at->second is the first index that used this path.
    const auto [at, added] = seen.emplace(folded(paths[i]), i);
    if (!added) return std::pair(at->second, i);
  }
  return std::nullopt;
}

}  // namespace tilmo::cli
