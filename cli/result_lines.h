// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

#include "protocol/download.h"

namespace tilmo::cli {

// For an image shorter than the loader's 512 pages, which the loader writes without setting the
// boot bit or restarting the calculator: says so, with the pages written.
std::string NotRestartedText(int pages_written);

// What the agent proved: "verified: CRC-32 0x1A2B3C4D of 512 pages", and when it
// took a second attempt, that the first one's CRC differed.
std::string VerifiedText(const DownloadResult& result);

// Why the stream failed where the system's message cannot say it (noise on the line in place of
// the loader's answer); empty otherwise.
std::string StreamCauseText(const DownloadResult& result);

// What a download that ended after `pages_written` of the image's `pages_total` pages leaves
// on the calculator, and what to do: "N of 512 pages written; the calculator holds an
// incomplete system: run the download again".
std::string PagesWrittenText(int pages_written, int pages_total);
// In place of PagesWrittenText where the classic loader may have counted one page more than the
// host and restarted into a damaged system.
std::string MayHaveRestartedText(int pages_written, int pages_total);

// The cause of a failed upload, and of a write that failed before any page, where nothing else
// says more.
inline constexpr char kUploadFailedText[] =
    "the calculator did not take the program that writes its flash; nothing was written: "
    "restart it into its boot monitor and run the download again";
inline constexpr char kNoPageConfirmedText[] =
    "the program that writes the flash did not confirm a page: restart the calculator into its "
    "boot monitor and run the download again";

// The cause lines above a failed download's message through `port`, in the order that
// explains it: the line's end first (a hang-up is why a reply timed out), then what the
// system's message cannot say (nothing answered at all; noise in place of a reply), then what
// the calculator holds, once pages were written; a line of what to do where nothing else says it.
// `received` is how many bytes came back over the channel.
std::vector<std::string> FailureCauseLines(const std::string& port, const DownloadResult& result,
                                           std::int64_t received);

// Why the boot monitor did not answer on `port` while the line is still there, and what to do:
// nothing came back at all, or `received` bytes that were not its answer. The advice follows
// the kind of connection: a cable and a speed for a serial line, the emulator for a pipe.
std::string NoMonitorText(const std::string& port, std::int64_t received);

// What a download stopped by `signal` has left on the calculator, for the user: nothing when
// no page went out, otherwise PagesWrittenText with the pages confirmed.
// `result` is what the download got done; a default one when it never ran.
std::string StopReport(int signal, const DownloadResult& result);

}  // namespace tilmo::cli
