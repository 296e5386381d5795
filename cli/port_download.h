// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "cli/context.h"
#include "cli/download_display.h"
#include "cli/read_display.h"
#include "cli/report.h"
#include "cli/shared_image.h"
#include "cli/trace_file.h"
#include "protocol/download.h"

namespace tilmo::cli {

// One calculator: the port to open, the image (checked already; `file` names it) and the trace,
// when asked for (`trace` open, `trace_path` its name for the report).
struct PortJob {
  std::string port;
  std::string file;
  SharedImage& image;
  TraceFile& trace;
  std::string trace_path;
  // Where the whole flash is saved before anything is written (empty: no backup), whether an
  // existing file there may be replaced, and where the read shows its progress (none: nowhere).
  std::string backup = {};
  bool replace_backup = false;
  ReadDisplay* backup_display = nullptr;
  // What writes: the agent (only the pages that differ, unless every page is asked for) or the
  // classic page loader.
  DownloadChoice choice = {PageLoaderKind::Agent};
};

// The download through one port, from the open of its channel to the report of a stop or an
// incomplete trace: progress and messages go to `display`, the lines after the end to `out`
// (on success) and `err`, as the single download shows them.
Report DownloadThrough(const PortJob& job, const StopQuery& stop, DownloadDisplay& display,
                       std::ostream& out, std::ostream& err);

}  // namespace tilmo::cli
