// SPDX-License-Identifier: GPL-2.0-or-later
#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "app/qt/form1.h"
#include "app/qt/form_settings.h"
#include "app/qt/message_box.h"
#include "channel/clock.h"

namespace {

// Errors that escape an event handler reach the user as a message box with their text, and
// the dialog goes on.
class TApplication final : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
      tilmo::ShowMessageBox(activeWindow(), error.what(), tilmo::kSettingsApplication);
    }
    return false;
  }
};

// How long the dialog shows before a screenshot is taken (ms): enough for the first paint.
constexpr int kScreenshotDelay = 300;

constexpr const char* kUsage =
    "Usage: tilmo [--screenshot FILE]\n"
    "The Download dialog: writes an operating-system image into a calculator's flash through a\n"
    "serial port or a calculator emulator's pipe.\n"
    "  --screenshot FILE  render the dialog to FILE (PNG) and exit\n"
    "  --help             print this text and exit\n"
    "  --version          print the version and exit\n"
    "tilmo-cli does the same download from a terminal or a script.\n";

// --help and --version answer before Qt starts, so they work without a display.
bool AnswerWithoutWindow(int argc, char** argv, int& status) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      status = 0;
      return true;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("tilmo " TILMO_VERSION);
      status = 0;
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (int status = 0; AnswerWithoutWindow(argc, argv, status)) return status;
  // The counter's frequency is fixed before any window exists.
  static_cast<void>(tilmo::PerfFrequency);
  TApplication application(argc, argv);
  QApplication::setOrganizationName(QString::fromLatin1(tilmo::kSettingsOrganisation));
  QApplication::setApplicationName(QString::fromLatin1(tilmo::kSettingsApplication));

  // A helper for looking at the dialog without a desktop: --screenshot FILE renders the
  // shown dialog to an image and ends.
  const QStringList arguments = QApplication::arguments();
  const qsizetype screenshot_at = arguments.indexOf(QStringLiteral("--screenshot"));
  QString screenshot;
  if (screenshot_at > 0 && screenshot_at + 1 < arguments.size()) {
    screenshot = arguments.at(screenshot_at + 1);
  }

  tilmo::FormDeps deps;
  if (!screenshot.isEmpty()) {
    // A screenshot leaves the user's settings as they are.
    deps.settings = tilmo::SettingsPlace{};
  }
  tilmo::TForm1 form(std::move(deps));
  form.show();
  if (!screenshot.isEmpty()) {
    QTimer::singleShot(kScreenshotDelay, &form, [&] {
      const bool saved = form.grab().save(screenshot);
      QApplication::exit(saved ? 0 : 1);
    });
  }
  return QApplication::exec();
}
