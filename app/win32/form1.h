// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dialog_form.h"
#include "app/win32/registry_settings.h"

namespace tilmo {

// What this dialog takes from outside besides what both dialogs take.
struct FormDeps : DialogDeps {
  // The settings key under the current user's root.
  std::string settings_key = kUserSettingsKey;
  // Runs the open-file dialog; the chosen file's full name, or nothing when cancelled.
  std::function<std::optional<std::string>(HWND owner)> choose_file;
};

// The "Download" dialog, the program's main window, built from the dialog resource. It is
// created hidden with its settings restored; closing it destroys the window and ends the
// message loop.
class TForm1 final : public DialogForm {
 public:
  TForm1(HINSTANCE instance, FormDeps deps = {});
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  HWND Handle() const { return handle_; }

  // Controls under their designed names.
  HWND Button1 = nullptr;
  HWND ComboBox1 = nullptr;
  HWND Label22 = nullptr;
  HWND Label32 = nullptr;
  HWND Button14 = nullptr;
  HWND Button15 = nullptr;
  HWND ComboBox4 = nullptr;
  HWND ProgressBar3 = nullptr;
  HWND Label33 = nullptr;

  // Open from creation to the close that saved it.
  std::unique_ptr<RegistrySettings> Settings;

  void Timer1Timer();
  void FormCreate();
  // Saves the settings and releases the store; the reason shown to the user (and the store
  // kept) when a value could not be written. Writes nothing once the store is released.
  std::optional<std::string> FormClose();
  void Button1Click();
  void Button14Click();
  void Button15Click();

  // DownloadView.
  void ShowMessage(const std::string& text, const std::string& caption) override;
  void SetProgressMax(int maximum) override;
  void SetProgressPosition(int position) override;
  void SetStatus(const std::string& text) override;
  void ProcessMessages() override;
  void SetControlEnabled(Control control, bool enabled) override;
  std::string ConnectionText() override;
  std::string FileText() override;
  void SetFileText(const std::string& text) override;
  std::vector<std::string> RecentFiles() override;
  void SetRecentFiles(const std::vector<std::string>& files) override;

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // True when the message was handled.
  bool HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void OnInitDialog(HWND window);
  void OnCommand(int id, int code);
  // A close by the close box or Button1.
  void OnClose();
  void OnDropFiles(HDROP drop);

  void BuildControls();
  void PlaceAnchoredControls();
  void SetClientSize(int width, int height);

  FormDeps deps_;
  HWND handle_ = nullptr;
  // The frame around the client area: stored sizes are outer ones.
  SIZE frame_margins_{};
};

}  // namespace tilmo
