// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cli/console_progress.h"
#include "cli/context.h"
#include "cli/json_lines.h"
#include "cli/port_download.h"

namespace tilmo::cli {

// Several calculators at once: each job on a thread of its own, with its own channel, display
// and trace, the image shared read-only on disk. What one download meets (a hang-up, a
// time-out, a missing port) stays with it; a stop request reaches them all. Progress and
// messages go to `err`, each line prefixed with its port (`style` as for one download: on a
// terminal one redrawn row per calculator, `columns` wide at most); with `json` the events go there
// too. The reports come back in the jobs' order, once every download has ended.
std::vector<Report> DownloadInParallel(const std::vector<PortJob>& jobs, const StopQuery& stop,
                                       ConsoleProgress::Style style, std::ostream& err,
                                       JsonLines* json, int columns = 80);

// The exit status of several downloads: the highest of theirs, so 0 only when every one
// succeeded, and a stop (130, 143) above any failure.
int WorstExitStatus(const std::vector<Report>& reports);

// The trace file of one port of several: `trace` and the port's name, each character other
// than a letter, digit, "-" or "_" made "_" ("t.txt" and /dev/ttyUSB0: "t.txt.dev_ttyUSB0").
std::string TracePathFor(const std::string& trace, const std::string& port);

// Two ports of several, by their places, whose trace files would be one: the same name, or
// names that differ only in letter case, which the usual file systems of Windows and macOS do
// not tell apart. Such ports are refused rather than given other names, so that each trace
// keeps the name that --help gives for it and a script can find it. The first pair, or none.
std::optional<std::pair<std::size_t, std::size_t>> SharedTraceFile(
    const std::vector<std::string>& paths);

}  // namespace tilmo::cli
