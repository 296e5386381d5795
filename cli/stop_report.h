#pragma once

#include <string>

#include "app/download_command.h"

namespace tilmo::cli {

// What a download stopped by `signal` has left on the calculator, for the user: nothing when
// no page went out, otherwise the pages confirmed and that the image there is incomplete.
std::string StopReport(int signal, const DownloadReport& report);

}  // namespace tilmo::cli
