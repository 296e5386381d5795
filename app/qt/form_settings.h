// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QSettings>
#include <QString>
#include <memory>
#include <set>
#include <string>

#include "app/window_settings.h"

namespace tilmo {

// Organisation and application under which the user's settings live; on Windows the key
// Software\Corvane\Tilmo of the current user.
inline constexpr char kSettingsOrganisation[] = "Corvane";
inline constexpr char kSettingsApplication[] = "Tilmo";
inline constexpr char kSettingsSection[] = "window";

// Where the settings live: a file in the given format (on Windows the native format's path is
// a registry key). An empty path keeps them in memory only.
struct SettingsPlace {
  QString path;
  QSettings::Format format = QSettings::IniFormat;
};

// The user's own store: the registry on Windows, the file Corvane/Tilmo.conf in the user's
// configuration folder elsewhere.
SettingsPlace UserSettingsPlace();

// Section "window" of the settings store, read and written value by value. Only a regular file
// is read or written: anything else in its place (a pipe, a directory, a device) would hang or
// be replaced, so the values read are the defaults and writing fails.
class TFormSettings final : public SettingsValues {
 public:
  explicit TFormSettings(SettingsPlace place);

  // A value kept as text is read as decimal text (the default when it is not a number) and
  // is written back as text; any other value is an integer. Texts are UTF-8.
  int ReadInteger(const std::string& name, int default_value) override;
  void WriteInteger(const std::string& name, int value) override;
  std::string ReadString(const std::string& name, const std::string& default_value) override;
  void WriteString(const std::string& name, const std::string& value) override;

  // Writes the values given since the last successful Flush; false when the store could not
  // be written, and then a later Flush tries again.
  bool Flush();
  QString Location() const { return place_.path; }

 private:
  QVariant Value(const std::string& name) const;

  SettingsPlace place_;
  // What was there at creation; none when the place held something other than a file.
  std::unique_ptr<QSettings> stored_;
  QSettings::SettingsMap pending_;
  std::set<std::string> text_integers_;
};

}  // namespace tilmo
