// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/exit_codes.h"

#include <algorithm>
#include <array>

namespace tilmo::cli {

namespace {

// Ties an ending to its exit status, its JSON name and its meaning in one constant table, which
// the functions below search. A command's outcome goes through EndingFor to an ending and through
// ExitStatus to a number; ExitCodeName goes back from the number to the name, and ExitCodeHelp
// prints the rows in the order they have here. The stopped ending is the exception: its status is
// computed from the signal, and its row holds the results for SIGINT and SIGTERM so that both can
// be looked up. An ending without a row would end as an internal error.
constexpr std::array kTable = {
    ExitCodeRow{Ending::Success, kExitSuccess, "success",
                "the image was written and verified (with --classic: every page answered)"},
    ExitCodeRow{Ending::Internal, kExitInternal, "internal_error",
                "unexpected error in the client"},
    ExitCodeRow{Ending::Usage, kExitUsage, "bad_arguments",
                "bad arguments, an image that is not a raw one or is short without `--partial`, or "
                "the trace file cannot be written"},
    ExitCodeRow{Ending::NoFile, kExitNoFile, "no_file",
                "no such image file, or not a regular file (`Can not find the file`)"},
    ExitCodeRow{Ending::FileTooLarge, kExitFileTooLarge, "file_too_large",
                "the image is larger than the calculator takes"},
    ExitCodeRow{Ending::NoConnection, kExitNoConnection, "no_connection",
                "the connection could not be opened (`Error, cound not connect to "
                "calculator`)"},
    ExitCodeRow{Ending::NoMonitor, kExitNoMonitor, "no_monitor",
                "the boot monitor did not answer (`Unable to connect`)"},
    ExitCodeRow{Ending::PrepareFailed, kExitPrepareFailed, "prepare_failed",
                "the device preparation failed (a short reply; the dialog shows no message, the "
                "client a line of its own)"},
    ExitCodeRow{Ending::UploadFailed, kExitUploadFailed, "upload_failed",
                "the upload of the agent or the page loader failed (`Unable to init XModem`, "
                "`timeout waiting for ACK`, ...)"},
    ExitCodeRow{Ending::StreamFailed, kExitStreamFailed, "stream_failed",
                "the write failed (`Unable to init XModem`, `timeout waiting for ACK`, ...)"},
    ExitCodeRow{Ending::FileOpenError, kExitFileOpenError, "file_open_error",
                "the image file could not be read; nothing was sent"},
    ExitCodeRow{Ending::NoPortChosen, kExitNoPortChosen, "no_port_chosen",
                "no `--port` or `TILMO_PORT` given and not exactly one connection found, or "
                "`--all` found none "
                "or was not confirmed"},
    ExitCodeRow{Ending::EmptyFile, kExitEmptyFile, "empty_file", "the image file is empty"},
    ExitCodeRow{Ending::ReadFailed, kExitReadFailed, "read_failed",
                "the flash could not be read (the agent did not start, a page kept coming "
                "back damaged or not at all, a line that went away); nothing was written"},
    ExitCodeRow{Ending::ImageDiffers, kExitImageDiffers, "image_differs",
                "`verify`: the calculator holds something other than the image"},
    ExitCodeRow{Ending::CopyNotSaved, kExitCopyNotSaved, "copy_not_saved",
                "the copy of the flash (`read`, `--backup`) could not be written; nothing was "
                "written to the calculator"},
    ExitCodeRow{Ending::Unverified, kExitUnverified, "unverified",
                "the calculator's CRC of its flash differed from the image's twice: it holds an "
                "unverified image and was not made to start it"},
    ExitCodeRow{Ending::Stopped, ExitCodeForStop(SIGINT), "stopped",
                "stopped by SIGINT (Ctrl-C) or SIGTERM", ExitCodeForStop(SIGTERM)},
};

}  // namespace

// The span points into the constant table, which has static storage, so a caller may keep it for
// the whole run.
std::span<const ExitCodeRow> ExitCodeTable() {
  return kTable;
}

std::string CodesText(const ExitCodeRow& row) {
  std::string text = std::to_string(row.code);
  // A negative second code, the field's default, marks a row with a single status.
  if (row.second_code >= 0) text += ", " + std::to_string(row.second_code);
  return text;
}

// The switch has no default, so that a compiler that checks switches can point out an outcome
// added without an ending. The return after it covers a value outside the enumeration.
Ending EndingFor(CommandOutcome outcome) {
  switch (outcome) {
    case CommandOutcome::Success:
      return Ending::Success;
    case CommandOutcome::Ignored:  // the client runs one download per port: never
      return Ending::Internal;
    case CommandOutcome::ImageUnreadable:
      return Ending::FileOpenError;
    case CommandOutcome::Declined:  // the backup's own status takes its place
      return Ending::CopyNotSaved;
    case CommandOutcome::NoFile:
      return Ending::NoFile;
    case CommandOutcome::EmptyFile:
      return Ending::EmptyFile;
    case CommandOutcome::FileTooLarge:
      return Ending::FileTooLarge;
    case CommandOutcome::NoConnection:
      return Ending::NoConnection;
    case CommandOutcome::NoMonitor:
      return Ending::NoMonitor;
    case CommandOutcome::PrepareFailed:
      return Ending::PrepareFailed;
    case CommandOutcome::UploadFailed:
      return Ending::UploadFailed;
    case CommandOutcome::StreamFailed:
      return Ending::StreamFailed;
    case CommandOutcome::Unverified:
      return Ending::Unverified;
  }
  return Ending::Internal;
}

int ExitStatus(Ending ending, int signal) {
  // Comes before the search so that the signal counts: SIGTERM is 15 and gives 143, where the
  // row's first code would give 130. A caller with Ending::Stopped has to pass the signal, since
  // the default 0 would give 128, which no row holds.
  if (ending == Ending::Stopped) return ExitCodeForStop(signal);
  for (const ExitCodeRow& row : kTable) {
    if (row.ending == ending) return row.code;
  }
  return kExitInternal;
}

int ExitCodeFor(CommandOutcome outcome) {
  // The signal can be left out, because EndingFor maps no outcome to Ending::Stopped.
  return ExitStatus(EndingFor(outcome));
}

std::string_view ExitCodeName(int code) {
  for (const ExitCodeRow& row : kTable) {
    // Both codes of a row are compared, so 130 and 143 both give "stopped". A number such as 12,
    // which no row has, falls through to the name after the loop.
    if (row.code == code || row.second_code == code) return row.name;
  }
  return "internal_error";
}

std::string ExitCodeHelp() {
  // Statuses right-aligned, so that the meanings start in one column.
  constexpr std::size_t kCodesWidth = 8;
  std::string help = "Exit status:\n";
  for (const ExitCodeRow& row : kTable) {
    const std::string codes = CodesText(row);
    // "3" gets seven spaces and "130, 143", eight characters long, gets none. The min keeps the
    // unsigned subtraction from wrapping round if a row's codes ever grow wider than the column.
    help += std::string(kCodesWidth - std::min(codes.size(), kCodesWidth), ' ') + codes + "  ";
    // The README's code spans read as quotes on a terminal.
    std::string meaning(row.meaning);
    std::replace(meaning.begin(), meaning.end(), '`', '"');
    help += meaning + '\n';
  }
  return help;
}

}  // namespace tilmo::cli
