// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/stage_words.h"

#include <array>

namespace tilmo::cli {

namespace {

// Keeps the wording of each download stage in one table, with a short name for JSON and a phrase
// for the progress line. StageName and StageText both search it through Find and supply their own
// fallback.
struct StageWords {
  DownloadStage stage;
  const char* name;
  const char* text;
};

// The array takes its size from the rows. Streaming has an empty text on purpose but still needs
// its row, or its name would become "unknown".
constexpr std::array kStages = {
    StageWords{DownloadStage::Connecting, "connecting", "waking the boot monitor"},
    StageWords{DownloadStage::Preparing, "preparing", "preparing the calculator"},
    StageWords{DownloadStage::Uploading, "uploading", "uploading the page loader"},
    StageWords{DownloadStage::Starting, "starting", "starting the page loader"},
    StageWords{DownloadStage::Streaming, "streaming", ""},
};

const StageWords* Find(DownloadStage stage) {
  for (const StageWords& words : kStages) {
    if (words.stage == stage) return &words;
  }
  // A stage without a row gives null, which both callers must test before use.
  return nullptr;
}

}  // namespace

const char* StageName(DownloadStage stage) {
  const StageWords* words = Find(stage);
  return words ? words->name : "unknown";
}

const char* StageText(DownloadStage stage) {
  const StageWords* words = Find(stage);
  return words ? words->text : "";
}

}  // namespace tilmo::cli
