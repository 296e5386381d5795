#include "cli/result_lines.h"

#include "platform/stop_signals.h"
#include "protocol/pages.h"

namespace tilmo::cli {

std::string NotRestartedText(int pages_written) {
  return "the calculator was not restarted: " + std::to_string(pages_written) + " of " +
         std::to_string(kLoaderPages) + " pages written; only a full image restarts it";
}

std::string StopReport(int signal, const DownloadResult& result) {
  const std::string head = "stopped by " + platform::SignalName(signal);
  // The loader erases a page only to program it: before the page stream the flash is as it was.
  if (result.pages_total == 0) {
    return head + " before any page was sent: nothing was written to the calculator's flash";
  }
  return head + " after " + std::to_string(result.pages_confirmed) + " of " +
         std::to_string(result.pages_total) +
         " pages were confirmed: the calculator holds an incomplete image; run the download "
         "again";
}

}  // namespace tilmo::cli
