// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/result_lines.h"

#include "platform/stop_signals.h"
#include "protocol/pages.h"

namespace tilmo::cli {

std::string NotRestartedText(int pages_written) {
  return "the calculator was not restarted: " + std::to_string(pages_written) + " of " +
         std::to_string(kLoaderPages) + " pages written; only a full image restarts it";
}

std::string StreamCauseText(const DownloadResult& result) {
  if (result.fault != TransferFault::Noise) return {};
  const int count = result.stray_bytes;
  return std::to_string(count) + (count == 1 ? " stray byte" : " stray bytes") +
         " came back instead of the calculator's reply to page " +
         std::to_string(result.failed_page + 1) + " of " + std::to_string(result.pages_total) +
         "; check the cable and run the download again";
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
