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

std::string PagesWrittenText(int pages_written, int pages_total) {
  return std::to_string(pages_written) + " of " + std::to_string(pages_total) +
         " pages written; the calculator holds an incomplete system: run the download again";
}

std::vector<std::string> FailureCauseLines(const std::string& port, const DownloadResult& result) {
  std::vector<std::string> lines;
  if (result.outcome == DownloadOutcome::Success) return lines;
  const ChannelEnd end = result.channel_end.end;
  if (end != ChannelEnd::Open && end != ChannelEnd::ClosedByHost) {
    lines.push_back(DescribeChannelEnd(result.channel_end) +
                    " before the calculator's reply came: check the cable and that the device "
                    "or the emulator is still there");
  } else if (result.outcome == DownloadOutcome::NoMonitor) {
    lines.push_back("nothing answered on " + port + ": check the cable, that " + port +
                    " is the calculator's port, and that the calculator is waiting in its "
                    "boot monitor");
  }
  if (std::string cause = StreamCauseText(result); !cause.empty()) {
    lines.push_back(std::move(cause));
  }
  if (result.pages_confirmed > 0) {
    lines.push_back(PagesWrittenText(result.pages_confirmed, result.pages_total));
  }
  return lines;
}

std::string StopReport(int signal, const DownloadResult& result) {
  const std::string head = "stopped by " + platform::SignalName(signal);
  // The loader erases a page only to program it: before the page stream the flash is as it was.
  if (result.pages_total == 0) {
    return head + " before any page was sent: nothing was written to the calculator's flash";
  }
  return head + ": " + PagesWrittenText(result.pages_confirmed, result.pages_total);
}

}  // namespace tilmo::cli
