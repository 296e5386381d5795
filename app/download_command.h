#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/download_view.h"
#include "channel/io_object.h"

namespace tilmo {

// One value per way a download can end; the client maps them to exit codes.
enum class DownloadOutcome {
  Success,
  Ignored,        // a download was already running
  NoFile,         // no such file, or a directory
  FileTooLarge,   // more than the page loader can program
  NoConnection,   // the channel could not be opened
  NoMonitor,      // the boot monitor did not answer
  PrepareFailed,  // the preparation read came back short
  UploadFailed,   // the page loader upload failed
  StreamFailed,   // the page stream failed
};

// Seams for tests: how a channel is opened by name, and the clock.
struct DownloadDeps {
  std::function<std::unique_ptr<TIOObject>(const std::string&)> open_channel =
      &TIOObject::OpenIOObject;
  std::function<std::int64_t()> counter;  // defaults to PerfCounter
  std::int64_t ticks_per_second = 0;      // defaults to PerfFrequency
};

inline constexpr char kGoLoader[] = "G00200B40#";

// Owns one download at a time: the steps from the file check to the elapsed-time report,
// the Busy flag, the channel, and the clean-up that runs on every way out.
class TDownloadCommand {
 public:
  explicit TDownloadCommand(DownloadView& view, DownloadDeps deps = {});

  // Runs a whole download. A file that fails to open at the read step throws FileOpenError
  // after the clean-up has run.
  DownloadOutcome Run();

  bool Busy() const { return busy_; }
  const TIOObject* IO() const { return io_.get(); }

 private:
  DownloadOutcome Steps();
  void CleanUp();

  DownloadView& view_;
  DownloadDeps deps_;
  bool busy_ = false;
  std::unique_ptr<TIOObject> io_;
};

// "sent in N seconds", N the whole seconds between two counter readings.
std::string ElapsedText(std::int64_t start, std::int64_t end, std::int64_t ticks_per_second);

}  // namespace tilmo
