// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "protocol/download_outcome.h"

namespace tilmo {

// A page sent this many times without being taken ends any stream.
inline constexpr int kMaxPageSends = 10;

// How a page stream ended and how far it got: what every stream reports, whatever its loader.
struct StreamReport {
  TransferFault fault = TransferFault::None;
  int pages = 0;      // pages of the padded image, once the loader's first byte arrived
  int confirmed = 0;  // pages the loader took, as far as its answers tell
  // The page under way when the stream failed, and the noise read where its answer was due.
  int failed_page = -1;
  int stray_bytes = 0;

  // Ends the stream at `page`.
  void Fail(TransferFault why, int page, int stray = 0) {
    fault = why;
    failed_page = page;
    stray_bytes = stray;
  }
};

}  // namespace tilmo
