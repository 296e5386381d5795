// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/connection_refresh.h"
#include "app/download_command.h"
#include "app/download_view.h"
#include "app/window_settings.h"

namespace tilmo {

// What both dialogs take from outside; each default is the real thing, tests put in their own.
struct DialogDeps {
  // The connections to offer, serial ports first.
  std::function<std::vector<std::string>()> list_connections = &TIOObject::ListConnections;
  DownloadDeps download;
};

// Download may be pressed exactly when a connection is selected.
bool DownloadEnabled(const std::string& connection);

// The rules of the dialog's handlers, the same for every window system; each dialog keeps its
// widget calls and hands its controls in through the view and the connection box.
class DialogLogic {
 public:
  // Writes the settings and releases the store; the reason, as the user reads it, when they
  // could not be written, and then the store stays. Writes nothing once the store is released.
  // Each form's FormClose is one.
  using SaveSettings = std::function<std::optional<std::string>()>;

  DialogLogic(DownloadView& view, DownloadDeps deps);

  bool Busy() const { return command_.Busy(); }
  const TIOObject* IO() const { return command_.IO(); }

  // The dialog's start: the recent-file list and the file text as stored go into the view; the
  // window's outer frame as stored, placed where the user can reach it, is the form's to apply.
  ScreenRect RestoreSettings(SettingsValues& store, const ScreenRect& designed,
                             const std::vector<ScreenRect>& screens);

  // Writes what the dialog keeps: the window's outer frame as the form measures it, and the
  // recent-file list, the file text and the connection as the view shows them. A store that
  // cannot take a value may raise its own error; committing is the store's.
  void WriteSettings(SettingsValues& store, const StoredFrame& frame);

  // The timer's tick: nothing at all while a download runs. Otherwise the list follows the
  // fresh connections and, on the first tick (restored still false), selects the saved one,
  // read then and not before; then the Download button follows the selection.
  void Timer1Timer(ConnectionBox& box,
                   const std::function<std::vector<std::string>()>& list_connections,
                   bool& restored, const std::function<std::string()>& saved_connection);

  // Enables Download exactly when a connection is selected.
  void ComboBox1Change();

  // A close by the close box or the Close button; true when the window goes now. The settings
  // are saved first; when they cannot be written the reason is shown and the dialog stays
  // open with its store, so that closing can be tried again. A close during a download saves
  // at once, and the window goes when the download has ended.
  bool CloseRequested(const SaveSettings& save_settings);

  // Runs the Download command. An error that none of its steps expects is shown, and the
  // status line says that the download failed. True when a close came during the download and
  // the window goes now.
  bool Button15Click();

  // The platform's report of an error no handler expects: its text in a message box.
  void ReportError(const std::exception& error);

 private:
  DownloadView& view_;
  TDownloadCommand command_;
  // A close during a download: the settings are saved at once, the window goes after it.
  bool close_after_download_ = false;
};

}  // namespace tilmo
