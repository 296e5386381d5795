// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "channel/io_object.h"
#include "cli/read_display.h"
#include "cli/report.h"
#include "protocol/flash_read.h"

namespace tilmo::cli {

// Why `path` may not take a copy of the flash: the image being written itself (`image`, empty
// where there is none), the trace file (`trace`, empty where there is none), a symbolic link
// to nothing, something other than a regular file (a folder, a device, a FIFO), a folder that
// does not exist, or an existing file without `force`. Empty when it may. All of it is known
// before the calculator is touched. `what` names the file in the sentence ("the backup file").
std::string CheckCopyTarget(const std::string& what, const std::string& path,
                            const std::string& image, const std::string& trace, bool force);

// A read of the flash that ended early, as a report: its line, its cause, the pages read.
Report ReadFailure(const FlashReadResult& result);

// Saves a read of the whole flash under `path`, whole or not at all; a read that failed as its
// report, nothing saved.
Report SaveFlashCopy(const FlashReadResult& read, const std::string& what, const std::string& path,
                     bool force);

}  // namespace tilmo::cli
