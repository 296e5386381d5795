// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <csignal>
#include <span>
#include <string>
#include <string_view>

#include "frontend/command_outcome.h"

namespace tilmo::cli {

// Every way the client can end has its own exit status, so that scripts can tell them apart.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitInternal = 1;        // an unexpected error inside the client
inline constexpr int kExitUsage = 2;           // bad arguments, or the trace file cannot be made
inline constexpr int kExitNoFile = 3;          // "Can not find the file"
inline constexpr int kExitFileTooLarge = 4;    // more than the page loader programs
inline constexpr int kExitNoConnection = 5;    // "Error, cound not connect to calculator"
inline constexpr int kExitNoMonitor = 6;       // "Unable to connect"
inline constexpr int kExitPrepareFailed = 7;   // the preparation read came back short
inline constexpr int kExitUploadFailed = 8;    // the page loader upload failed
inline constexpr int kExitStreamFailed = 9;    // the page stream failed
inline constexpr int kExitFileOpenError = 10;  // the image could not be read once connected
inline constexpr int kExitNoPortChosen = 11;   // no single port to use, or --all not confirmed
inline constexpr int kExitEmptyFile = 13;      // an empty image: nothing to write
inline constexpr int kExitReadFailed = 14;     // the flash could not be read
inline constexpr int kExitImageDiffers = 15;   // verify: the calculator holds something else
inline constexpr int kExitCopyNotSaved = 16;   // the copy of the flash could not be written
inline constexpr int kExitUnverified = 17;     // the calculator's CRC differed from the image's

// Every way a command can end, one a row of the table below: what a command returns, and the
// table alone turns it into an exit status.
enum class Ending {
  Success,
  Internal,
  Usage,
  NoFile,
  FileTooLarge,
  NoConnection,
  NoMonitor,
  PrepareFailed,
  UploadFailed,
  StreamFailed,
  FileOpenError,
  NoPortChosen,
  EmptyFile,
  ReadFailed,
  ImageDiffers,
  CopyNotSaved,
  Unverified,
  Stopped,  // with the signal that asked for it
};

// Stopped by a signal: 128 plus its number, as a shell reports a process the signal killed
// (130 for SIGINT, 143 for SIGTERM).
constexpr int ExitCodeForStop(int signal) {
  return 128 + signal;
}

// One row of the exit-status table that the help, the README and the JSON result show: one
// status, or two that share a meaning. The meaning is written as the README writes it, names and
// messages in backticks; the name is the JSON result's "outcome".
struct ExitCodeRow {
  Ending ending;
  int code;
  std::string_view name;
  std::string_view meaning;
  int second_code = -1;
};

std::span<const ExitCodeRow> ExitCodeTable();

// The row's status as the table shows it: "3", "130, 143".
std::string CodesText(const ExitCodeRow& row);

// The exit status of an ending; `signal` for Ending::Stopped.
int ExitStatus(Ending ending, int signal = 0);

// The ending of a download's or a check's outcome.
Ending EndingFor(CommandOutcome outcome);

int ExitCodeFor(CommandOutcome outcome);

// The JSON name of an exit status ("success", "stream_failed", ...); "internal_error" for one
// the table does not hold.
std::string_view ExitCodeName(int code);

// The table as help text.
std::string ExitCodeHelp();

}  // namespace tilmo::cli
