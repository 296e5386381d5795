// The host's whole download fed arbitrary calculator replies: it must end within a bounded
// amount of line work, and a success must be a correct exchange on the line.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_check.h"
#include "fuzz/host_download_run.h"
#include "fuzz/host_images.h"
#include "fuzz/page_claim_check.h"
#include "fuzz/reply_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tilmo::fuzz;
  if (size == 0) return 0;
  // The fuzzer's entry point is a free function: the image files are written once per process
  // and only read by the runs.
  static ImageFiles images;
  const std::span<const std::uint8_t> input(data, size);
  const std::uint8_t options = input[0];
  const ImageFile& image = images.Get(options);
  ReplyScript script(input.subspan(1));
  // Every read either takes bytes the script queued or follows a write; a few wait in a row.
  const LineBudget budget{kMaxHostWrites, size + 5 * kMaxHostWrites + 64};
  const HostDownload run = RunHostDownload(
      image.path,
      [&script](tilmo::test::ScriptedChannel& far, std::span<const std::uint8_t>) {
        script.AnswerTurn(far);
      },
      budget, (options & kHangUpEndsSession) != 0);
  if (run.outcome == tilmo::DownloadOutcome::Success) {
    const std::string problem = CheckSuccessClaim(image.bytes, run.transcript);
    Require(problem.empty(), problem);
  }
  return 0;
}
