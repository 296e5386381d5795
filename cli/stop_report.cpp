#include "cli/stop_report.h"

#include "cli/stop_signals.h"

namespace tilmo::cli {

std::string StopReport(int signal, const DownloadReport& report) {
  const std::string head = "stopped by " + SignalName(signal);
  // The loader erases a page only to program it: before the page stream the flash is as it was.
  if (report.pages_total == 0) {
    return head + " before any page was sent: nothing was written to the calculator's flash";
  }
  return head + " after " + std::to_string(report.pages_confirmed) + " of " +
         std::to_string(report.pages_total) +
         " pages were confirmed: the calculator holds an incomplete image; run the download "
         "again";
}

}  // namespace tilmo::cli
