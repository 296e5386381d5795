#include "app/download_command.h"

#include <filesystem>
#include <system_error>

#include "app/load_file.h"
#include "app/messages.h"
#include "app/text_compare.h"
#include "channel/clock.h"
#include "device/page_loader.h"
#include "protocol/messages.h"
#include "protocol/monitor.h"
#include "protocol/pages.h"
#include "protocol/xmodem.h"

namespace tilmo {

namespace {

constexpr Control kControls[] = {Control::ComboBox1, Control::Button1, Control::Button14,
                                 Control::Button15, Control::ComboBox4};

bool FitsTheLoader(std::uintmax_t size) {
  return size <= kLoaderCapacity;
}

}  // namespace

std::string ElapsedText(std::int64_t start, std::int64_t end, std::int64_t ticks_per_second) {
  const std::int64_t seconds = ticks_per_second > 0 ? (end - start) / ticks_per_second : 0;
  return "sent in " + std::to_string(seconds) + " seconds";
}

TDownloadCommand::TDownloadCommand(DownloadView& view, DownloadDeps deps)
    : view_(view), deps_(std::move(deps)) {
  if (!deps_.counter) deps_.counter = &PerfCounter;
  if (deps_.ticks_per_second == 0) deps_.ticks_per_second = PerfFrequency;
  if (!deps_.open_channel) deps_.open_channel = &TIOObject::OpenIOObject;
}

DownloadOutcome TDownloadCommand::Run() {
  if (busy_) return DownloadOutcome::Ignored;
  busy_ = true;
  for (const Control control : kControls) view_.SetControlEnabled(control, false);
  // Restores the dialog and releases the channel on every way out, exceptions included.
  struct Guard {
    TDownloadCommand& command;
    ~Guard() { command.CleanUp(); }
  } guard{*this};
  return Steps();
}

DownloadOutcome TDownloadCommand::Steps() {
  const std::int64_t start = deps_.counter();
  const std::string file_name = view_.FileText();
  if (!FileExists(file_name)) {
    view_.ShowMessage(kCanNotFindTheFile, kCaptionLowerError);
    return DownloadOutcome::NoFile;
  }
  std::error_code size_error;
  const std::uintmax_t size = std::filesystem::file_size(file_name, size_error);
  if (!size_error && !FitsTheLoader(size)) {
    view_.ShowMessage(kFileTooLarge, kCaptionLowerError);
    return DownloadOutcome::FileTooLarge;
  }

  const std::vector<std::string> recent = view_.RecentFiles();
  for (std::size_t i = 0; i < recent.size(); ++i) {
    if (SameTextIgnoringCase(recent[i], file_name)) {
      view_.RemoveRecentFile(static_cast<int>(i));
      break;
    }
  }

  io_ = deps_.open_channel(view_.ConnectionText());
  if (!io_) {
    view_.ShowMessage(kCouldNotConnect, kCaptionLowerError);
    return DownloadOutcome::NoConnection;
  }
  view_.AppendRecentFile(file_name);

  if (!ConnectMonitor(*io_)) {
    view_.ShowMessage(kUnableToConnect, kCaptionError);
    return DownloadOutcome::NoMonitor;
  }
  if (!PrepareDevice(*io_)) return DownloadOutcome::PrepareFailed;

  TAB transfer(PageLoaderImage.begin(), PageLoaderImage.end());
  if (!XModemSend(*io_, view_, transfer, kPageLoaderAddress)) return DownloadOutcome::UploadFailed;
  SendString(*io_, kGoLoader);

  const std::string content = LoadFileAsString(file_name);
  // The file may have grown since it was checked; the loader still takes only 512 pages.
  if (!FitsTheLoader(content.size())) {
    view_.ShowMessage(kFileTooLarge, kCaptionLowerError);
    return DownloadOutcome::FileTooLarge;
  }
  transfer.assign(content.begin(), content.end());
  const PageStreamResult stream = SendPages(*io_, view_, transfer);

  view_.SetStatus(ElapsedText(start, deps_.counter(), deps_.ticks_per_second));
  return stream == PageStreamResult::Completed ? DownloadOutcome::Success
                                               : DownloadOutcome::StreamFailed;
}

void TDownloadCommand::CleanUp() {
  busy_ = false;
  for (const Control control : kControls) view_.SetControlEnabled(control, true);
  if (io_) io_->Close();
  io_.reset();
}

}  // namespace tilmo
