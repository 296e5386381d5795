// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuzz/host_download_case.h"

#include "fuzz/reply_script.h"

namespace tilmo::fuzz {

// Runs one input from start to end: the first byte picks the image and one of two far ends, and
// the returned case holds what the success checks need. The image pointer refers into `images`,
// which must therefore outlive the case.
HostDownloadCase RunHostDownloadCase(ImageFiles& images, std::span<const std::uint8_t> input,
                                     LineBudget budget) {
  HostDownloadCase run;
  const std::uint8_t options = input[0];
  const bool emulator = (options & kHangUpEndsSession) != 0;
  run.image = &images.Get(options);
  const std::span<const std::uint8_t> records = input.subspan(1);
  if ((options & kLoaderBehindLine) != 0) {
    // Owned by the case rather than by this function, since the loader and the struck faults are
    // read from it after the run.
    run.device = std::make_unique<DeviceFarEnd>(records, emulator);
    DeviceFarEnd& device = *run.device;
    run.run = RunHostDownload(
        run.image->path,
        [&device](test::ScriptedChannel& far, std::span<const std::uint8_t> bytes) {
          device.Take(far, bytes);
        },
        budget, emulator);
    return run;
  }
  ReplyScript script(records);
  run.run = RunHostDownload(
      run.image->path,
      [&script](test::ScriptedChannel& far, std::span<const std::uint8_t>) {
        script.AnswerTurn(far);
      },
      budget, emulator);
  return run;
}

}  // namespace tilmo::fuzz
