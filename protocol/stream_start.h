// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

#include "channel/io_object.h"
#include "protocol/progress.h"
#include "protocol/stream_report.h"

namespace tilmo {

// The byte a loader sends once it runs, and how long the host waits for it.
struct LoaderStart {
  std::int32_t byte = 0;
  Timeout timeout{};
};

// How every page stream opens: an image past the flash is refused (TooLarge), the loader's first
// byte is read once (NoStart in its place), then the sink hears of the page count. The report
// holds that count, or the fault.
StreamReport OpenStream(TIOObject& io, std::size_t image_size, LoaderStart start,
                        DownloadProgress& progress);

}  // namespace tilmo
