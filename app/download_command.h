#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/download_view.h"
#include "channel/io_object.h"
#include "protocol/download_outcome.h"

namespace tilmo {

// Seams for tests: how a channel is opened by name, and the clock.
struct DownloadDeps {
  std::function<std::unique_ptr<TIOObject>(const std::string&)> open_channel =
      &TIOObject::OpenIOObject;
  std::function<std::int64_t()> counter;        // defaults to PerfCounter
  std::int64_t ticks_per_second = 0;            // defaults to PerfFrequency
  std::function<void(int milliseconds)> sleep;  // the monitor's pauses; defaults to SleepMs
};

// What the last run got done, for a front end's own report.
struct DownloadReport {
  int pages_total = 0;      // pages of the padded image, once the stream has started
  int pages_confirmed = 0;  // pages the loader took (answered "Y", or the final page of a
                            // full image that ended normally)
  bool restarted = false;   // a full image ended normally: the loader set the boot bit and reset
  std::string elapsed;      // "sent in N seconds" once the stream has ended normally
  // Why the channel ended, where it ended before the clean-up closed it (Open otherwise).
  ChannelEndCause channel_end;
};

// The dialog's side of a download: the Busy flag, the five controls, the recent-file list, the
// file checks, the channel, the message boxes and the status line, and the clean-up that runs
// on every way out. The exchange with the calculator is the view-free procedure's.
class TDownloadCommand {
 public:
  explicit TDownloadCommand(DownloadView& view, DownloadDeps deps = {});

  // Runs a whole download. A file that fails to open at the read step throws FileOpenError
  // after the clean-up has run.
  DownloadOutcome Run();

  bool Busy() const { return busy_; }
  const DownloadReport& Report() const { return report_; }
  const TIOObject* IO() const { return io_.get(); }

 private:
  DownloadOutcome Steps();
  // Shows the outcome's message, if it has one, and passes the outcome on.
  DownloadOutcome Shown(DownloadOutcome outcome, TransferFault fault = TransferFault::None);
  void CleanUp();

  DownloadView& view_;
  DownloadDeps deps_;
  bool busy_ = false;
  std::unique_ptr<TIOObject> io_;
  DownloadReport report_;
};

// "sent in N seconds", N the whole seconds between two counter readings.
std::string ElapsedText(std::int64_t start, std::int64_t end, std::int64_t ticks_per_second);

// For an image shorter than the loader's 512 pages, which the loader writes without setting the
// boot bit or restarting the calculator: says so, with the pages written.
std::string NotRestartedText(int pages_written);

}  // namespace tilmo
