// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dialog_form.h"
#include "app/qt/form_settings.h"
#include "app/qt/message_box.h"

class QComboBox;
class QFileDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tilmo {

// What this dialog takes from outside besides what both dialogs take.
struct FormDeps : DialogDeps {
  // Where the settings store lives; opened when the dialog is created.
  SettingsPlace settings = UserSettingsPlace();
  // Every message the user sees; empty for a modal box over the dialog.
  MessageBoxFunction show_message;
  // Runs the open-file dialog; the chosen file's full name, or nothing when cancelled.
  std::function<std::optional<QString>(QFileDialog&)> choose_file;
};

// The "Download" dialog, the program's main window.
class TForm1 : public QWidget, public DialogForm {
  Q_OBJECT

 public:
  explicit TForm1(FormDeps deps = {});
  ~TForm1() override;

  // Controls under their designed names.
  QPushButton* Button1;
  QFileDialog* OpenDialog1;
  QComboBox* ComboBox1;
  QTimer* Timer1;
  QLabel* Label22;
  QLabel* Label32;
  QPushButton* Button14;
  QPushButton* Button15;
  QComboBox* ComboBox4;
  QProgressBar* ProgressBar3;
  QLabel* Label33;

  // Open from creation to the close that saved it.
  std::unique_ptr<TFormSettings> Settings;

  void Timer1Timer();
  void FormCreate();
  // Saves the settings and releases the store; the reason shown to the user (and the store
  // kept) when they could not be written. Writes nothing once the store is released.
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

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildControls();
  void PlaceAnchoredControls();
  void SetClientSize(int width, int height);

  FormDeps deps_;
  // The frame around the client area when the settings were read; sizes in the settings are
  // the outer ones, and the same margins turn them back, so a size never creeps.
  QSize frame_margins_;
};

}  // namespace tilmo
