// How long a whole download into the virtual calculator takes, unpaced (the cost of the
// emulation and the host code) and optionally paced at 115200 baud (to compare with the line's
// limit of 512 x 257 bytes x 10 bits). Not a test: it prints figures.
//
// Usage: sim_download_bench [--paced] [--page-ms MS] [--runs N]
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "channel/pipe_io.h"
#include "protocol/download.h"
#include "protocol/pages.h"
#include "sim/virtual_calculator.h"

namespace {

using Clock = std::chrono::steady_clock;

// When each stage of the download began.
class StageTimes final : public tilmo::DownloadProgress {
 public:
  void OnProgress(const tilmo::ProgressEvent& event) override {
    if (event.kind != tilmo::ProgressEvent::Kind::Stage) return;
    began[static_cast<std::size_t>(event.stage)] = Clock::now();
  }
  Clock::time_point At(tilmo::DownloadStage stage) const {
    return began[static_cast<std::size_t>(stage)];
  }

 private:
  Clock::time_point began[5];
};

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

bool RunOnce(const tilmo::sim::Options& options, bool show) {
  std::vector<std::uint8_t> image(tilmo::kLoaderCapacity);
  for (std::size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<std::uint8_t>(i * 7 + i / 251);

  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
  tilmo::sim::VirtualCalculator calculator(options);
  Clock::time_point session_end;
  tilmo::sim::Summary summary;
  std::thread device([&] {
    summary = calculator.Serve(fds[1]);
    session_end = Clock::now();
  });

  const auto io = tilmo::TPipeIO::Adopt(tilmo::OsHandle(fds[0]));
  StageTimes stages;
  const auto start = Clock::now();
  const tilmo::DownloadResult result = tilmo::RunDownload(
      *io, [&image] { return image; }, stages);
  const bool streamed = result.outcome == tilmo::DownloadOutcome::Success;
  const bool ok = streamed;
  const auto prepared = stages.At(tilmo::DownloadStage::Uploading);
  const auto uploaded = stages.At(tilmo::DownloadStage::Starting);
  const auto host_done = Clock::now();
  io->Close();
  calculator.Stop();
  device.join();
  close(fds[1]);

  const bool landed = std::equal(image.begin(), image.end(), calculator.Flash().begin());
  if (show) {
    std::printf(
        "monitor+prepare %.3f s, loader upload %.3f s, pages until reset %.3f s, "
        "download until reset %.3f s, host done %.3f s (its last wait included); "
        "flash %s, %s\n",
        Seconds(prepared - start), Seconds(uploaded - prepared), Seconds(session_end - uploaded),
        Seconds(session_end - start), Seconds(host_done - start), landed ? "matches" : "DIFFERS",
        summary.ToJson().c_str());
  }
  return ok && streamed && landed && summary.reset_seen;
}

}  // namespace

int main(int argc, char** argv) {
  tilmo::sim::Options options;
  int runs = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--paced") {
      options.baud = 115200;
    } else if (arg == "--page-ms" && i + 1 < argc) {
      options.page_ms = std::atoi(argv[++i]);
    } else if (arg == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: %s [--paced] [--page-ms MS] [--runs N]\n", argv[0]);
      return 2;
    }
  }
  if (options.baud > 0) {
    const double line = 512.0 * 257 * 10 / options.baud;
    std::printf("line limit for the pages at %d baud: %.3f s\n", options.baud, line);
  }
  bool all = true;
  for (int run = 0; run < runs; ++run) all = RunOnce(options, true) && all;
  return all ? 0 : 1;
}
