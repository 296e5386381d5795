#include "cli/exit_codes.h"

namespace tilmo::cli {

int ExitCodeFor(DownloadOutcome outcome) {
  switch (outcome) {
    case DownloadOutcome::Success:
      return kExitSuccess;
    case DownloadOutcome::Ignored:
      return kExitBusy;
    case DownloadOutcome::NoFile:
      return kExitNoFile;
    case DownloadOutcome::EmptyFile:
      return kExitEmptyFile;
    case DownloadOutcome::FileTooLarge:
      return kExitFileTooLarge;
    case DownloadOutcome::NoConnection:
      return kExitNoConnection;
    case DownloadOutcome::NoMonitor:
      return kExitNoMonitor;
    case DownloadOutcome::PrepareFailed:
      return kExitPrepareFailed;
    case DownloadOutcome::UploadFailed:
      return kExitUploadFailed;
    case DownloadOutcome::StreamFailed:
      return kExitStreamFailed;
  }
  return kExitInternal;
}

std::string ExitCodeHelp() {
  return "Exit status:\n"
         "   0  the image was sent and every page answered\n"
         "   1  unexpected error in the client\n"
         "   2  bad arguments, or the trace file cannot be written\n"
         "   3  no such image file (or not a regular file)\n"
         "   4  the image is larger than the calculator takes\n"
         "   5  the connection could not be opened\n"
         "   6  the boot monitor did not answer\n"
         "   7  the device preparation failed (short reply)\n"
         "   8  the page loader upload failed\n"
         "   9  the page stream failed\n"
         "  10  the image file could not be read once connected\n"
         "  11  no --port given and not exactly one connection found\n"
         "  12  a download was already running\n"
         "  13  the image file is empty\n"
         " 130  stopped by Ctrl-C (SIGINT); 143 stopped by SIGTERM\n";
}

}  // namespace tilmo::cli
