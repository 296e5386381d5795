// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/download_view.h"
#include "channel/io_object.h"
#include "frontend/command_outcome.h"

namespace tilmo {

// Seams for tests: how a channel is opened by name, and the clock.
struct DownloadDeps {
  std::function<std::unique_ptr<TIOObject>(const std::string&)> open_channel =
      &TIOObject::OpenIOObject;
  std::function<std::int64_t()> counter;        // defaults to PerfCounter
  std::int64_t ticks_per_second = 0;            // defaults to PerfFrequency
  std::function<void(int milliseconds)> sleep;  // the monitor's pauses; defaults to SleepMs
};

// The dialog's side of a download: the Busy flag, the five controls, the recent-file list, the
// file checks, the channel, the message boxes and the status line, and the clean-up that runs
// on every way out. The exchange with the calculator is the view-free procedure's.
class TDownloadCommand {
 public:
  explicit TDownloadCommand(DownloadView& view, DownloadDeps deps = {});

  // Runs a whole download. An image that cannot be read at the read step is reported after the
  // clean-up has run, as the window's own error.
  CommandOutcome Run();

  bool Busy() const { return busy_; }
  const TIOObject* IO() const { return io_.get(); }

 private:
  // How a run ended: its outcome and the status line's last text.
  struct Ending {
    CommandOutcome outcome;
    std::string status;
    std::string image_error = {};  // why the image could not be read
  };

  Ending Steps();
  // Shows the outcome's message, if it has one.
  void Show(CommandOutcome outcome, TransferFault fault = TransferFault::None);
  // An image or a connection turned away before any page was written.
  Ending Refused(CommandOutcome outcome);
  void CleanUp();

  DownloadView& view_;
  DownloadDeps deps_;
  bool busy_ = false;
  std::unique_ptr<TIOObject> io_;
};

}  // namespace tilmo
