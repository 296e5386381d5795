// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "protocol/download.h"

namespace tilmo::cli {

// For an image shorter than the loader's 512 pages, which the loader writes without setting the
// boot bit or restarting the calculator: says so, with the pages written.
std::string NotRestartedText(int pages_written);

// Why the stream failed where the system's message cannot say it (noise on the line in place of
// the loader's answer); empty otherwise.
std::string StreamCauseText(const DownloadResult& result);

// What a download stopped by `signal` has left on the calculator, for the user: nothing when
// no page went out, otherwise the pages confirmed and that the image there is incomplete.
// `result` is what the download got done; a default one when it never ran.
std::string StopReport(int signal, const DownloadResult& result);

}  // namespace tilmo::cli
