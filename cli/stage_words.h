// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "protocol/progress.h"

namespace tilmo::cli {

// A download's stage as the JSON lines name it ("connecting", ...).
const char* StageName(DownloadStage stage);

// What the calculator is waiting for before the first page, as the progress line says it;
// empty once pages flow (the bar says it then).
const char* StageText(DownloadStage stage);

}  // namespace tilmo::cli
