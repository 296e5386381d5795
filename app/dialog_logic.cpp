// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/dialog_logic.h"

#include <utility>

#include "frontend/messages.h"

namespace tilmo {

bool DownloadEnabled(const std::string& connection) {
  return !connection.empty();
}

DialogLogic::DialogLogic(DownloadView& view, DownloadDeps deps)
    : view_(view), command_(view, std::move(deps)) {}

ScreenRect DialogLogic::RestoreSettings(SettingsValues& store, const ScreenRect& designed,
                                        const std::vector<ScreenRect>& screens) {
  const StartSettings stored = ReadStartSettings(store, designed, screens);
  view_.SetRecentFiles(stored.recent_files);
  view_.SetFileText(stored.last_file);
  return stored.frame;
}

void DialogLogic::WriteSettings(SettingsValues& store, const StoredFrame& frame) {
  WriteWindowSettings(store, {frame, view_.RecentFiles(), view_.FileText()},
                      view_.ConnectionText());
}

void DialogLogic::Timer1Timer(ConnectionBox& box,
                              const std::function<std::vector<std::string>()>& list_connections,
                              bool& restored,
                              const std::function<std::string()>& saved_connection) {
  if (Busy()) return;
  RefreshConnections(box, list_connections(), restored, saved_connection);
  // Also when the selected connection has just vanished.
  ComboBox1Change();
}

void DialogLogic::ComboBox1Change() {
  view_.SetControlEnabled(Control::Button15, DownloadEnabled(view_.ConnectionText()));
}

bool DialogLogic::CloseRequested(const SaveSettings& save_settings) {
  if (const std::optional<std::string> failure = save_settings()) {
    view_.ShowMessage(*failure, kErrorCaption);
    return false;
  }
  if (Busy()) {
    // Saved already; the window stays until the download has run to its end.
    close_after_download_ = true;
    return false;
  }
  return true;
}

bool DialogLogic::Button15Click() {
  try {
    // Every outcome is shown by the command itself, in a message box and the status line;
    // one turned away (a download already running) changes nothing here either.
    static_cast<void>(command_.Run());
  } catch (const std::exception& error) {
    // The command has cleaned up already, and the dialog is usable again; only the status line
    // has not been told.
    view_.SetStatus(kDownloadFailed);
    ReportError(error);
  }
  return close_after_download_ && !Busy();
}

void DialogLogic::ReportError(const std::exception& error) {
  view_.ShowMessage(error.what(), kErrorCaption);
}

}  // namespace tilmo
