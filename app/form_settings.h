#pragma once

#include <QSet>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>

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
class TFormSettings {
 public:
  explicit TFormSettings(SettingsPlace place);

  // A value kept as text is read as decimal text (the default when it is not a number) and
  // is written back as text; any other value is an integer.
  int ReadInteger(const QString& name, int default_value);
  void WriteInteger(const QString& name, int value);
  QString ReadString(const QString& name, const QString& default_value);
  void WriteString(const QString& name, const QString& value);

  // Writes the values given since the last successful Flush; false when the store could not
  // be written, and then a later Flush tries again.
  bool Flush();
  QString Location() const { return place_.path; }

 private:
  QVariant Value(const QString& name) const;

  SettingsPlace place_;
  // What was there at creation; none when the place held something other than a file.
  std::unique_ptr<QSettings> stored_;
  QSettings::SettingsMap pending_;
  QSet<QString> text_integers_;
};

// The recent-file list as one text: every entry followed by CR LF, the last one too.
QString JoinLines(const QStringList& lines);
// CR LF, a lone CR and a lone LF each end a line; an empty line is an empty entry; a text
// that ends with a line end has no further entry after it.
QStringList SplitLines(const QString& text);

}  // namespace tilmo
