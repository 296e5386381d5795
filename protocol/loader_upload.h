// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>

#include "channel/io_object.h"
#include "protocol/download_outcome.h"
#include "protocol/progress.h"

namespace tilmo {

// Places a loader's bytes at the load address through the boot monitor's XModem receiver and
// starts it there: the same step for every loader. None once the go command went out; otherwise
// what went wrong with the upload.
TransferFault UploadAndStart(TIOObject& io, std::span<const std::uint8_t> loader,
                             DownloadProgress& progress);

}  // namespace tilmo
