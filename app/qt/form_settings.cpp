// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/qt/form_settings.h"

#include <QFileInfo>
#include <QMetaType>
#include <QStandardPaths>
#include <QVariant>

namespace tilmo {

namespace {

QString Key(const std::string& name) {
  return QString::fromLatin1(kSettingsSection) + u'/' + QString::fromStdString(name);
}

// Nothing there, or a regular file (through a link too).
bool NothingOrAFile(const QString& path) {
  const QFileInfo info(path);
  return !info.exists() || info.isFile();
}

// The store reads its file whole and, while writing it, holds a lock file beside it. A pipe in
// either place blocks for good, a directory as the lock makes the lock wait for good, and a
// device in the file's place would be replaced: only regular files are let through.
bool HoldsOnlyFiles(const SettingsPlace& place) {
#ifdef Q_OS_WIN
  if (place.format == QSettings::NativeFormat) return true;  // a registry key
#endif
  return place.path.isEmpty() ||
         (NothingOrAFile(place.path) && NothingOrAFile(place.path + QStringLiteral(".lock")));
}

std::unique_ptr<QSettings> Open(const SettingsPlace& place) {
  if (!HoldsOnlyFiles(place)) return nullptr;
  return std::make_unique<QSettings>(place.path, place.format);
}

}  // namespace

SettingsPlace UserSettingsPlace() {
  const QString organisation = QString::fromLatin1(kSettingsOrganisation);
  const QString application = QString::fromLatin1(kSettingsApplication);
#ifdef Q_OS_WIN
  return {QStringLiteral("HKEY_CURRENT_USER\\Software\\") + organisation + u'\\' + application,
          QSettings::NativeFormat};
#else
  // Where the platform's own user store keeps it, named here so it can be checked first.
  return {QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' +
              organisation + u'/' + application + QStringLiteral(".conf"),
          QSettings::IniFormat};
#endif
}

TFormSettings::TFormSettings(SettingsPlace place)
    : place_(std::move(place)), stored_(Open(place_)) {}

QVariant TFormSettings::Value(const std::string& name) const {
  const QString key = Key(name);
  if (const auto pending = pending_.constFind(key); pending != pending_.cend()) {
    return pending.value();
  }
  return stored_ ? stored_->value(key) : QVariant();
}

int TFormSettings::ReadInteger(const std::string& name, int default_value) {
  const QVariant value = Value(name);
  if (!value.isValid()) return default_value;
  if (value.typeId() == QMetaType::QString) {
    text_integers_.insert(name);
    // Qt's blanks (Unicode spaces too) go first, as a text from Qt's own files may hold them.
    return IntegerFromText(value.toString().trimmed().toStdString()).value_or(default_value);
  }
  // A value of another kind (raw bytes, say) cannot be a position: keep the default.
  bool ok = false;
  const int number = value.toInt(&ok);
  return ok && value.typeId() != QMetaType::QByteArray ? number : default_value;
}

void TFormSettings::WriteInteger(const std::string& name, int value) {
  if (text_integers_.contains(name)) {
    pending_.insert(Key(name), QString::number(value));
  } else {
    pending_.insert(Key(name), value);
  }
}

std::string TFormSettings::ReadString(const std::string& name, const std::string& default_value) {
  const QVariant value = Value(name);
  return value.isValid() ? value.toString().toStdString() : default_value;
}

void TFormSettings::WriteString(const std::string& name, const std::string& value) {
  pending_.insert(Key(name), QString::fromStdString(value));
}

bool TFormSettings::Flush() {
  // A store keeps its first error for good, and the place may have changed since the start:
  // each attempt opens it afresh.
  const std::unique_ptr<QSettings> store = Open(place_);
  if (!store) return false;
  for (auto value = pending_.cbegin(); value != pending_.cend(); ++value) {
    store->setValue(value.key(), value.value());
  }
  store->sync();
  if (store->status() != QSettings::NoError) return false;
  pending_.clear();
  return true;
}

}  // namespace tilmo
