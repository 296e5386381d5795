#pragma once

#include <QSet>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace tilmo {

// Organisation and application under which the user's settings live; on Windows the key
// Software\Corvane\Tilmo of the current user.
inline constexpr char kSettingsOrganisation[] = "Corvane";
inline constexpr char kSettingsApplication[] = "Tilmo";
inline constexpr char kSettingsSection[] = "window";

// The user's own store: the registry on Windows, the native settings file elsewhere.
std::unique_ptr<QSettings> OpenUserSettings();

// Section "window" of the settings store, read and written value by value.
class TFormSettings {
 public:
  using Opener = std::function<std::unique_ptr<QSettings>()>;
  explicit TFormSettings(Opener open);

  // A value kept as text is read as decimal text (the default when it is not a number) and
  // is written back as text; any other value is an integer.
  int ReadInteger(const QString& name, int default_value);
  void WriteInteger(const QString& name, int value);
  QString ReadString(const QString& name, const QString& default_value);
  void WriteString(const QString& name, const QString& value);

  // Writes what is pending; false when the store could not be written, and then a later
  // Flush tries again.
  bool Flush();
  QString Location();

 private:
  QString Key(const QString& name) const;
  QSettings& Store();

  Opener open_;
  std::unique_ptr<QSettings> store_;
  QSet<QString> text_integers_;
};

// The recent-file list as one text: every entry followed by CR LF, the last one too.
QString JoinLines(const QStringList& lines);
// CR LF, a lone CR and a lone LF each end a line; an empty line is an empty entry; a text
// that ends with a line end has no further entry after it.
QStringList SplitLines(const QString& text);

}  // namespace tilmo
