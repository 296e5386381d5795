// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/result_lines.h"

#include <cstdio>

#include "channel/connection_name.h"
#include "platform/stop_signals.h"
#include "protocol/flash_geometry.h"

namespace tilmo::cli {

// Turns a download's result into sentences that say what happened, what the calculator holds and
// what to do next. FailureCauseLines is the hub for failures: it looks at the channel's end or a
// silent monitor, then at noise in the stream, then at the state of the flash, and gathers what
// applies. StreamCauseText and VerifyCauseText return an empty string for a fault that is not
// theirs, so the hub tests the text, not the fault. The functions return text and print nothing
// themselves.
std::string NotRestartedText(int pages_written) {
  return "the calculator was not restarted: " + std::to_string(pages_written) + " of " +
         std::to_string(kFlashPages) + " pages written; only a full image restarts it";
}

namespace {

std::string Crc32Text(std::uint32_t crc) {
  // Ten characters and the terminator fit with room to spare. The padding keeps eight digits, so
  // 0x1A2B gives "0x00001A2B".
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(crc));
  return text;
}

// The agent's end, where it went wrong after every page was written.
std::string VerifyCauseText(const DownloadResult& result) {
  // Either mark is enough to land here. crc_received decides whether device_crc may be quoted:
  // without it the field holds no reading, and the text says "unreadable".
  if (result.outcome == DownloadOutcome::Unverified || result.fault == TransferFault::CrcMismatch) {
    return "the calculator's CRC-32 of its flash was " +
           (result.crc_received ? Crc32Text(result.device_crc) : std::string("unreadable")) +
           ", the image's is " + Crc32Text(result.image_crc) +
           "; it was reset into its boot monitor with the boot bit clear";
  }
  if (result.fault == TransferFault::NoCrc) {
    return "every page was written, but the calculator sent no CRC of its flash: it was not "
           "made to start the image; run the download again";
  }
  if (result.fault == TransferFault::NoDone) {
    return "the calculator did not confirm the go-ahead: if it does not start the new system, "
           "run the download again";
  }
  // Empty for any other fault, which lets FailureCauseLines go on to describe the flash by its
  // page counts.
  return {};
}

}  // namespace

std::string VerifiedText(const DownloadResult& result) {
  std::string text = "verified: CRC-32 " + Crc32Text(result.image_crc) + " of " +
                     std::to_string(result.pages_total) + " pages";
  if (result.attempts > 1) text += " (second attempt: the first one was not verified)";
  // Pages found equal were not programmed again: with 512 in total and 500 equal, the line says 12
  // written, 500 already equal.
  const int written = result.pages_total - result.pages_equal;
  text += "; " + std::to_string(written) + " written, " + std::to_string(result.pages_equal) +
          " already equal";
  return text;
}

std::string StreamCauseText(const DownloadResult& result) {
  // stray_bytes and failed_page are used for this one fault; a timeout or another failure gives no
  // line here.
  if (result.fault != TransferFault::Noise) return {};
  const int count = result.stray_bytes;
  // failed_page counts from 0 and the user's count starts at 1, so a failed_page of 0 reads "page
  // 1 of 512".
  return std::to_string(count) + (count == 1 ? " stray byte" : " stray bytes") +
         " came back instead of the calculator's reply to page " +
         std::to_string(result.failed_page + 1) + " of " + std::to_string(result.pages_total) +
         "; check the cable and run the download again";
}

std::string PagesWrittenText(int pages_written, int pages_total) {
  return std::to_string(pages_written) + " of " + std::to_string(pages_total) +
         " pages written; the calculator holds an incomplete system: run the download again";
}

std::string MayHaveRestartedText(int pages_written, int pages_total) {
  return std::to_string(pages_written) + " of " + std::to_string(pages_total) +
         " pages written as far as the calculator's answers tell, but an answer it sent may have "
         "been garbled on the line: the calculator may have taken one page more, set its boot "
         "bit and restarted into a damaged system. If it does not come up in its boot monitor, "
         "bring it back there and run the download again";
}

std::string NoMonitorText(const std::string& port, std::int64_t received) {
  const bool pipe = ConnectionKindOf(port) == ConnectionKind::Pipe;
  // Silence and a wrong answer need different advice: no bytes point to the cable, the port or an
  // emulator that is not running, while some bytes prove that something is at the other end.
  if (received == 0) {
    if (pipe) {
      return "nothing answered on " + port +
             ": check that the emulator is running and its calculator waits in its boot monitor";
    }
    return "nothing answered on " + port + ": check the cable, that " + port +
           " is the calculator's port, and that the calculator is waiting in its boot monitor";
  }
  const std::string head = std::to_string(received) + (received == 1 ? " byte" : " bytes") +
                           " came back on " + port + ", but not the boot monitor's answer";
  if (pipe) {
    return head + ": check that the emulator's calculator waits in its boot monitor";
  }
  // A pipe has no baud rate, so the speed is mentioned for the other kinds of connection alone.
  return head + ": " + port +
         " may lead to another device or run at another speed than 115200 baud, or the "
         "calculator is not in its boot monitor; check the port, then restart the calculator "
         "into its boot monitor";
}

std::vector<std::string> FailureCauseLines(const std::string& port, const DownloadResult& result,
                                           std::int64_t received) {
  std::vector<std::string> lines;
  if (result.outcome == DownloadOutcome::Success) return lines;
  const ChannelEnd end = result.channel_end.end;
  // Open and ClosedByHost mean that the line itself did not fail. Any other end already explains
  // the missing reply, so the NoMonitor advice is given in the else branch and not added to it.
  if (end != ChannelEnd::Open && end != ChannelEnd::ClosedByHost) {
    lines.push_back(DescribeChannelEnd(result.channel_end) +
                    " before the calculator's reply came: check the cable and that the device "
                    "or the emulator is still there");
  } else if (result.outcome == DownloadOutcome::NoMonitor) {
    lines.push_back(NoMonitorText(port, received));
  }
  // Tested apart from the branches above, because noise can come on top of a lost line and does
  // not replace it.
  if (std::string cause = StreamCauseText(result); !cause.empty()) {
    lines.push_back(std::move(cause));
  }
  // At most one line of this chain is added, the most specific first. A verification text already
  // covers the written pages, and may_have_restarted must come before the plain page count, which
  // would otherwise hide the warning that the calculator may be one page ahead.
  if (std::string cause = VerifyCauseText(result); !cause.empty()) {
    lines.push_back(std::move(cause));
  } else if (result.may_have_restarted) {
    lines.push_back(MayHaveRestartedText(result.pages_confirmed, result.pages_total));
  } else if (result.pages_confirmed > 0) {
    // With 37 of 512 pages confirmed, this gives "37 of 512 pages written"; with none confirmed,
    // the next branch still reports a cleared boot bit if writing had begun.
    lines.push_back(PagesWrittenText(result.pages_confirmed, result.pages_total));
  } else if (result.write_began) {
    lines.push_back(
        "no page was written, but the boot bit is clear: the calculator starts in its boot "
        "monitor until a download completes; run the download again");
  }
  // The system's message alone names a step, not what to do.
  if (lines.empty() && result.outcome == DownloadOutcome::UploadFailed) {
    lines.push_back(kUploadFailedText);
  } else if (lines.empty() && result.outcome == DownloadOutcome::StreamFailed) {
    lines.push_back(kNoPageConfirmedText);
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
