// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuzz/host_download_run.h"

#include <memory>

#include "frontend/load_file.h"

namespace tilmo::fuzz {

HostDownload RunHostDownload(const std::string& image_path,
                             test::ScriptedChannel::Responder far_end, LineBudget budget,
                             bool hang_up_ends_session, PageLoaderKind loader) {
  HostDownload run;
  test::VirtualClock clock;
  // The far end answers turns, not writes: however the host cuts what it sends, a reply script
  // stays with the exchange it was made for.
  auto far =
      std::make_unique<test::ScriptedChannel>(clock, std::move(far_end), test::Delivery::UntilRead);
  far->hang_up_ends_session = hang_up_ends_session;
  TranscriptChannel channel(std::move(far), run.transcript, budget);
  NoProgress progress;
  // The monitor's pauses between commands cost nothing: a run takes microseconds.
  const MonitorClock monitor_clock{[&clock] { return clock.now; },
                                   test::VirtualClock::kTicksPerSecond, [](int) {}};
  run.result = RunDownload(
      channel, [&image_path] { return LoadFileAsString(image_path); }, progress, monitor_clock, {},
      loader);
  // As the Download command does on every way out.
  channel.Close();
  return run;
}

}  // namespace tilmo::fuzz
