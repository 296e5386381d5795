// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/exit_codes.h"

#include <algorithm>
#include <array>

namespace tilmo::cli {

namespace {

constexpr std::array kTable = {
    ExitCodeRow{kExitSuccess, "success", "the image was sent and every page answered"},
    ExitCodeRow{kExitInternal, "internal_error", "unexpected error in the client"},
    ExitCodeRow{kExitUsage, "bad_arguments", "bad arguments, or the trace file cannot be written"},
    ExitCodeRow{kExitNoFile, "no_file",
                "no such image file, or not a regular file (`Can not find the file`)"},
    ExitCodeRow{kExitFileTooLarge, "file_too_large",
                "the image is larger than the calculator takes"},
    ExitCodeRow{kExitNoConnection, "no_connection",
                "the connection could not be opened (`Error, cound not connect to "
                "calculator`)"},
    ExitCodeRow{kExitNoMonitor, "no_monitor",
                "the boot monitor did not answer (`Unable to connect`)"},
    ExitCodeRow{kExitPrepareFailed, "prepare_failed",
                "the device preparation failed (a short reply; the dialog shows no message, the "
                "client a line of its own)"},
    ExitCodeRow{kExitUploadFailed, "upload_failed",
                "the page loader upload failed (`Unable to init XModem`, `timeout waiting "
                "for ACK`, ...)"},
    ExitCodeRow{kExitStreamFailed, "stream_failed",
                "the page stream failed (`Unable to init XModem`, `timeout waiting for "
                "ACK`, ...)"},
    ExitCodeRow{kExitFileOpenError, "file_open_error",
                "the image file could not be read once connected"},
    ExitCodeRow{kExitNoPortChosen, "no_port_chosen",
                "no `--port` given and not exactly one connection found, or `--all` found none "
                "or was not confirmed"},
    ExitCodeRow{kExitEmptyFile, "empty_file", "the image file is empty"},
    ExitCodeRow{kExitReadFailed, "read_failed",
                "the flash could not be read (replies that kept disagreeing or coming back "
                "short, a monitor that stopped answering, a line that went away); nothing was "
                "written"},
    ExitCodeRow{kExitImageDiffers, "image_differs",
                "`verify`: the calculator holds something other than the image"},
    ExitCodeRow{kExitCopyNotSaved, "copy_not_saved",
                "the copy of the flash (`read`, `--backup`) could not be written; nothing was "
                "written to the calculator"},
    ExitCodeRow{kExitUnverified, "unverified",
                "the calculator's CRC of its flash differed from the image's twice: it holds an "
                "unverified image and was not made to start it"},
    ExitCodeRow{ExitCodeForStop(SIGINT), "stopped", "stopped by SIGINT (Ctrl-C) or SIGTERM",
                ExitCodeForStop(SIGTERM)},
};

}  // namespace

std::span<const ExitCodeRow> ExitCodeTable() {
  return kTable;
}

std::string CodesText(const ExitCodeRow& row) {
  std::string text = std::to_string(row.code);
  if (row.second_code >= 0) text += ", " + std::to_string(row.second_code);
  return text;
}

int ExitCodeFor(CommandOutcome outcome) {
  switch (outcome) {
    case CommandOutcome::Success:
      return kExitSuccess;
    case CommandOutcome::Ignored:  // the client runs one download per port: never
      return kExitInternal;
    case CommandOutcome::ImageUnreadable:
      return kExitFileOpenError;
    case CommandOutcome::Declined:  // the backup's own status takes its place
      return kExitCopyNotSaved;
    case CommandOutcome::NoFile:
      return kExitNoFile;
    case CommandOutcome::EmptyFile:
      return kExitEmptyFile;
    case CommandOutcome::FileTooLarge:
      return kExitFileTooLarge;
    case CommandOutcome::NoConnection:
      return kExitNoConnection;
    case CommandOutcome::NoMonitor:
      return kExitNoMonitor;
    case CommandOutcome::PrepareFailed:
      return kExitPrepareFailed;
    case CommandOutcome::UploadFailed:
      return kExitUploadFailed;
    case CommandOutcome::StreamFailed:
      return kExitStreamFailed;
    case CommandOutcome::Unverified:
      return kExitUnverified;
  }
  return kExitInternal;
}

std::string_view ExitCodeName(int code) {
  for (const ExitCodeRow& row : kTable) {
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
    help += std::string(kCodesWidth - std::min(codes.size(), kCodesWidth), ' ') + codes + "  ";
    // The README's code spans read as quotes on a terminal.
    std::string meaning(row.meaning);
    std::replace(meaning.begin(), meaning.end(), '`', '"');
    help += meaning + '\n';
  }
  return help;
}

}  // namespace tilmo::cli
