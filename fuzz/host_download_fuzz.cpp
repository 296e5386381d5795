// SPDX-License-Identifier: GPL-2.0-or-later
// The host's whole download fed arbitrary calculator replies, or the page loader behind a
// faulty line: it must end within a bounded amount of line work, and a success must be a
// correct exchange on the line and, where the loader is modelled, the image in its flash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "fuzz/flash_claim_check.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/host_download_case.h"
#include "fuzz/page_claim_check.h"

namespace {

// Differences that a known limit of the line excuses are not failures, but they are worth
// seeing: the first few are shown.
void Note(const std::vector<std::string>& notes) {
  static int shown = 0;
  for (const std::string& note : notes) {
    if (shown >= 10) return;
    std::fprintf(stderr, "excused: %s%s\n", note.c_str(), ++shown == 10 ? " (no more shown)" : "");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tilmo::fuzz;
  if (size == 0) return 0;
  const HostDownloadCase run =
      RunHostDownloadCase(ProcessImages(), std::span(data, size), InputBudget(size));
  const tilmo::DownloadResult& result = run.run.result;
  if (result.outcome != tilmo::DownloadOutcome::Success) return 0;
  const std::string problem = CheckSuccessClaim(run.image->bytes, run.run.transcript);
  Require(problem.empty(), problem);
  if (run.device) {
    const FlashVerdict verdict = CheckFlashClaim(run.image->bytes, run.device->Loader(),
                                                 run.device->Struck(), result.last_page_confirmed);
    Require(verdict.problem.empty(), verdict.problem);
    Note(verdict.notes);
  }
  return 0;
}
