// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDataStream>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "app/qt/form1.h"
#include "tests/support/recording_view.h"

namespace tilmo::test {

// A settings store that keeps each value's kind, integer or text, as the registry does. The
// next write fails while fail_writes is set.
struct TypedStore {
  static inline bool fail_writes = false;
  static inline int writes = 0;

  static QSettings::Format Format() {
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("typed"), &Read, &Write);
    return format;
  }

  static bool Read(QIODevice& device, QSettings::SettingsMap& map) {
    if (device.atEnd()) return true;  // a new, empty file
    QDataStream in(&device);
    in >> map;
    return in.status() == QDataStream::Ok;
  }
  static bool Write(QIODevice& device, const QSettings::SettingsMap& map) {
    if (fail_writes) return false;
    ++writes;
    QDataStream out(&device);
    out << map;
    return out.status() == QDataStream::Ok;
  }
};

// A dialog over a private settings file, a connection list the test sets, and recorded
// message boxes.
class FormFixture {
 public:
  FormFixture() { TypedStore::fail_writes = false; }

  QString SettingsFile() const { return dir.filePath(QStringLiteral("settings.typed")); }
  std::unique_ptr<QSettings> OpenStore() const {
    return std::make_unique<QSettings>(SettingsFile(), TypedStore::Format());
  }
  // Writes a value into section "window" before the dialog is made.
  void Store(const QString& name, const QVariant& value) const {
    OpenStore()->setValue(QStringLiteral("window/") + name, value);
  }
  QVariant Stored(const QString& name) const {
    return OpenStore()->value(QStringLiteral("window/") + name);
  }

  FormDeps Deps() {
    FormDeps deps;
    deps.settings = {SettingsFile(), TypedStore::Format()};
    deps.list_connections = [this] {
      ++list_calls;
      return connections;
    };
    deps.show_message = [this](const std::string& text, const std::string& caption) {
      messages.push_back({text, caption});
      if (on_message) on_message();
    };
    deps.download = download;
    return deps;
  }

  TForm1& MakeForm() {
    form = std::make_unique<TForm1>(Deps());
    form->Timer1->stop();  // ticks come from the test
    return *form;
  }

  QTemporaryDir dir;
  std::vector<std::string> connections;
  int list_calls = 0;
  std::vector<ShownMessage> messages;
  std::function<void()> on_message;
  DownloadDeps download;
  std::unique_ptr<TForm1> form;
};

}  // namespace tilmo::test
