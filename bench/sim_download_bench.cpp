// SPDX-License-Identifier: GPL-2.0-or-later
// How long a whole download into the virtual calculator takes, unpaced (the cost of the
// emulation and the host code) and optionally paced at 115200 baud (to compare with the line's
// limit of 512 x 257 bytes x 10 bits). Not a test: it prints figures. Each run also gives one
// line of key=value figures for scripts/bench.sh: the processor time of the host code (the
// thread that runs the download) apart from the calculator's (every other thread), in all and
// for the pages alone.
//
// Usage: sim_download_bench [--paced] [--page-ms MS] [--runs N]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "channel/pipe_io.h"
#include "protocol/download.h"
#include "protocol/flash_geometry.h"
#include "sim/virtual_calculator.h"

namespace {

using Clock = std::chrono::steady_clock;

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// When each stage of the download began, and the host thread's processor time then (the
// events come on the thread that runs the download).
class StageTimes final : public tilmo::DownloadProgress {
 public:
  void OnProgress(const tilmo::ProgressEvent& event) override {
    if (event.kind != tilmo::ProgressEvent::Kind::Stage) return;
    began[static_cast<std::size_t>(event.stage)] = Clock::now();
    cpu[static_cast<std::size_t>(event.stage)] = ThreadCpuSeconds();
  }
  Clock::time_point At(tilmo::DownloadStage stage) const {
    return began[static_cast<std::size_t>(stage)];
  }
  double CpuAt(tilmo::DownloadStage stage) const { return cpu[static_cast<std::size_t>(stage)]; }

 private:
  Clock::time_point began[5];
  double cpu[5] = {};
};

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

bool RunOnce(const tilmo::sim::Options& options, bool show) {
  std::vector<std::uint8_t> image(tilmo::kImageLimit);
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
  const double process_cpu_start = ProcessCpuSeconds();
  const double host_cpu_start = ThreadCpuSeconds();
  const auto start = Clock::now();
  const tilmo::DownloadResult result = tilmo::RunDownload(
      *io,
      [&image] {
        return tilmo::ImageRead{image, {}};
      },
      stages);
  const bool streamed = result.outcome == tilmo::DownloadOutcome::Success;
  const bool ok = streamed;
  const auto prepared = stages.At(tilmo::DownloadStage::Uploading);
  const auto uploaded = stages.At(tilmo::DownloadStage::Starting);
  const auto host_done = Clock::now();
  const double host_cpu = ThreadCpuSeconds() - host_cpu_start;
  const double pages_host_cpu = ThreadCpuSeconds() - stages.CpuAt(tilmo::DownloadStage::Streaming);
  io->Close();
  calculator.Stop();
  device.join();
  close(fds[1]);
  const double calculator_cpu = ProcessCpuSeconds() - process_cpu_start - host_cpu;

  const bool landed = std::equal(image.begin(), image.end(), calculator.Flash().begin());
  if (show) {
    std::printf(
        "monitor+prepare %.3f s, loader upload %.3f s, pages until reset %.3f s, "
        "download until reset %.3f s, host done %.3f s (its last wait included); "
        "flash %s, %s\n",
        Seconds(prepared - start), Seconds(uploaded - prepared), Seconds(session_end - uploaded),
        Seconds(session_end - start), Seconds(host_done - start), landed ? "matches" : "DIFFERS",
        summary.ToJson().c_str());
    std::printf(
        "figures: download_s=%.6f host_s=%.6f pages_s=%.6f host_cpu_s=%.6f "
        "host_pages_cpu_s=%.6f calculator_cpu_s=%.6f pages=%d ok=%d\n",
        Seconds(session_end - start), Seconds(host_done - start), Seconds(session_end - uploaded),
        host_cpu, pages_host_cpu, calculator_cpu, summary.pages_programmed,
        landed && streamed && summary.reset_seen ? 1 : 0);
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
