#include "fuzz/host_download_run.h"

#include <memory>

#include "tests/support/recording_view.h"

namespace tilmo::fuzz {

HostDownload RunHostDownload(const std::string& image_path,
                             test::ScriptedChannel::Responder far_end, LineBudget budget,
                             bool hang_up_ends_session) {
  HostDownload run;
  test::VirtualClock clock;
  test::RecordingView view;
  view.connection = "CV01";
  view.file = image_path;
  DownloadDeps deps;
  deps.open_channel = [&](const std::string&) -> std::unique_ptr<TIOObject> {
    // The far end answers turns, not writes: however the host cuts what it sends, a reply
    // script stays with the exchange it was made for.
    auto far = std::make_unique<test::ScriptedChannel>(clock, far_end, test::Delivery::UntilRead);
    far->hang_up_ends_session = hang_up_ends_session;
    return std::make_unique<TranscriptChannel>(std::move(far), run.transcript, budget);
  };
  deps.counter = [&clock] { return clock.now; };
  deps.ticks_per_second = test::VirtualClock::kTicksPerSecond;
  // The monitor's pauses between commands cost nothing: a run takes microseconds.
  deps.sleep = [](int /*milliseconds*/) {};
  TDownloadCommand command(view, std::move(deps));
  run.outcome = command.Run();
  return run;
}

}  // namespace tilmo::fuzz
