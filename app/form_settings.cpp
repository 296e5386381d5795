/*
 * Reads and writes one section of a QSettings store, which is opened at construction and opened
 * again on the next access after a failed Flush. ReadInteger notes the names whose values are kept
 * as text and WriteInteger consults those notes, so a value has to be read before it is written to
 * keep its form. JoinLines and SplitLines turn a list into one text and back.
 */
#include "app/form_settings.h"

#include <QMetaType>
#include <QVariant>

namespace tilmo {

std::unique_ptr<QSettings> OpenUserSettings() {
  return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                     QString::fromLatin1(kSettingsOrganisation),
                                     QString::fromLatin1(kSettingsApplication));
}

TFormSettings::TFormSettings(Opener open) : open_(std::move(open)), store_(open_()) {}

QSettings& TFormSettings::Store() {
  if (!store_) store_ = open_();
  return *store_;
}

QString TFormSettings::Location() {
  return Store().fileName();
}

QString TFormSettings::Key(const QString& name) const {
  return QString::fromLatin1(kSettingsSection) + u'/' + name;
}

int TFormSettings::ReadInteger(const QString& name, int default_value) {
  const QVariant value = Store().value(Key(name));
  if (!value.isValid()) return default_value;
  if (value.typeId() == QMetaType::QString) {
    // Noted before the text is parsed: even text that is no number is written back as text.
    text_integers_.insert(name);
    bool ok = false;
    const int number = value.toString().trimmed().toInt(&ok, 10);
    return ok ? number : default_value;
  }
  // A value of another kind (raw bytes, say) cannot be a position: keep the default.
  bool ok = false;
  const int number = value.toInt(&ok);
  // The type is tested as well because toInt also succeeds on a byte array that holds decimal
  // digits.
  return ok && value.typeId() != QMetaType::QByteArray ? number : default_value;
}

void TFormSettings::WriteInteger(const QString& name, int value) {
  if (text_integers_.contains(name)) {
    Store().setValue(Key(name), QString::number(value));
  } else {
    Store().setValue(Key(name), value);
  }
}

QString TFormSettings::ReadString(const QString& name, const QString& default_value) {
  const QVariant value = Store().value(Key(name));
  return value.isValid() ? value.toString() : default_value;
}

void TFormSettings::WriteString(const QString& name, const QString& value) {
  Store().setValue(Key(name), value);
}

bool TFormSettings::Flush() {
  // setValue may only buffer a value; sync forces it out, so the status below covers the write.
  Store().sync();
  if (Store().status() == QSettings::NoError) return true;
  // A store keeps its first error for good; a fresh one, opened for the next attempt, reports
  // that attempt's outcome.
  store_.reset();
  return false;
}

QString JoinLines(const QStringList& lines) {
  QString text;
  // An entry that itself holds a CR or LF comes back from SplitLines as more than one.
  for (const QString& line : lines) text += line + QStringLiteral("\r\n");
  return text;
}

QStringList SplitLines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  qsizetype i = 0;
  while (i < text.size()) {
    const QChar c = text.at(i);
    if (c == u'\r' || c == u'\n') {
      lines.append(text.mid(start, i - start));
      // CR LF is stepped over as one line end: "a\r\n\nb" gives a, an empty entry and b.
      i += (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.append(text.mid(start));
  return lines;
}

}  // namespace tilmo
