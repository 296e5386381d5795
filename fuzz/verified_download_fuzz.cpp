// SPDX-License-Identifier: GPL-2.0-or-later
// The host's whole download with the verifying loader, the calculator behind a faulty line: it
// must end within a bounded amount of line work, a success must be the image in the flash with
// the boot bit set exactly for a full image, and anything else must leave the boot bit clear.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/verified_download_case.h"
#include "fuzz/verified_end_check.h"

namespace {

using tilmo::fuzz::VerifiedStrike;

std::string Faults(std::span<const VerifiedStrike> struck) {
  static constexpr const char* kKinds[] = {"flip", "extra byte", "lost byte", "stray byte back"};
  if (struck.empty()) return "no line faults";
  std::string text = "line faults:";
  for (const VerifiedStrike& s : struck.first(std::min<std::size_t>(struck.size(), 8))) {
    text += std::string(" ") + kKinds[static_cast<int>(s.fault.kind)] + " " +
            std::to_string(s.fault.value) + " at host byte " + std::to_string(s.fault.at) +
            " (run " + std::to_string(s.run) + ", byte " + std::to_string(s.stream_byte) +
            ", after " + std::to_string(s.replies) + " replies);";
  }
  if (struck.size() > 8) text += " and " + std::to_string(struck.size() - 8) + " more";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tilmo::fuzz;
  if (size == 0) return 0;
  const auto input = std::span(data, size);
  const VerifiedDownloadCase run =
      RunVerifiedDownloadCase(ProcessImages(), input, InputBudget(size));
  // No excuses: every fault of the line is one the loader's checks must catch.
  const std::string problem =
      CheckVerifiedEnd(run.image->bytes, run.run.result, run.device->Loader());
  Require(problem.empty(), problem + "; " + Faults(run.device->Struck()));
  return 0;
}
