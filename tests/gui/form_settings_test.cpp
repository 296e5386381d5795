// SPDX-License-Identifier: GPL-2.0-or-later
// The settings kept between runs: what a close writes, and what the next start makes of it.
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <sys/stat.h>

#include "app/qt/form_settings.h"
#include "tests/gui/form_fixture.h"

namespace tilmo::test {

namespace {

// Starts the dialog over prepared settings, closes it, and reads back what the close stored.
// Values usually go in through Store before MakeForm, since the dialog picks them up as it is
// built, and come out through Stored afterwards. Most tests use the typed store, where an integer
// and its text stay distinct; others use an INI file. A failing store is made either by the
// fixture's switch or by putting a directory, pipe or plain file in the way, which Make creates
// and KindAt checks again at the end.
enum class Kind { Nothing, RegularFile, Directory, Pipe };

// Uses lstat, which neither opens the path, so a pipe cannot block it, nor follows a link.
// Whatever is not one of the three kinds, a symbolic link included, counts as Nothing, as does a
// path that cannot be looked up.
Kind KindAt(const QString& path) {
  struct stat status {};
  if (::lstat(QFile::encodeName(path).constData(), &status) != 0) return Kind::Nothing;
  if (S_ISREG(status.st_mode)) return Kind::RegularFile;
  if (S_ISDIR(status.st_mode)) return Kind::Directory;
  if (S_ISFIFO(status.st_mode)) return Kind::Pipe;
  return Kind::Nothing;
}

bool Make(Kind kind, const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  switch (kind) {
    case Kind::RegularFile:
      // The temporary QFile closes again at once and leaves an empty file behind.
      return QFile(path).open(QIODevice::WriteOnly);
    case Kind::Directory:
      return ::mkdir(name.constData(), 0700) == 0;
    case Kind::Pipe:
      return ::mkfifo(name.constData(), 0600) == 0;
    case Kind::Nothing:
      break;
  }
  return true;
}

}  // namespace

class FormSettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void FirstRunWritesEverySetting() {
    FormFixture fixture;
    TForm1& form = fixture.MakeForm();
    QCOMPARE(form.pos(), QPoint(195, 111));
    QCOMPARE(form.size(), QSize(315, 173));
    QCOMPARE(form.ComboBox4->count(), 0);
    QCOMPARE(form.ComboBox4->currentText(), QString());
    // Building the dialog writes nothing; the file appears with the close.
    QVERIFY(!QFile::exists(fixture.SettingsFile()));

    fixture.connections = {"CV01"};
    form.Timer1Timer();
    form.ComboBox1->setCurrentIndex(0);
    form.ComboBox4->setEditText(QStringLiteral("/images/os.bin"));
    QVERIFY(form.close());

    struct Value {
      const char* name;
      QVariant value;
    };
    // The stored place and size are those of the window with its frame, so the expected values
    // come from frameGeometry and not from size().
    const QRect frame = form.frameGeometry();
    // The recent list stays empty although a file name was typed: the typed text is kept apart,
    // under lastosdownloaded.
    const Value values[] = {
        {"top", frame.top()},
        {"width", frame.width()},
        {"left", frame.left()},
        {"height", frame.height()},
        {"osdownloaded", QString()},
        {"lastosdownloaded", QStringLiteral("/images/os.bin")},
        {"com", QStringLiteral("CV01")},
    };
    for (const Value& value : values) {
      const QVariant stored = fixture.Stored(QString::fromLatin1(value.name));
      QVERIFY2(stored == value.value, value.name);
      QVERIFY2(stored.typeId() == value.value.typeId(), value.name);  // integers as integers
    }
    QCOMPARE(fixture.OpenStore()->childGroups(), QStringList{"window"});
    QVERIFY(form.Settings == nullptr);
  }

  void RecentListAndFileRoundTrip() {
    FormFixture fixture;
    fixture.Store(QStringLiteral("osdownloaded"), QStringLiteral("/a/one.bin\r\n"));
    fixture.Store(QStringLiteral("lastosdownloaded"), QStringLiteral("/a/typed.bin"));
    TForm1& form = fixture.MakeForm();
    // The stored text ends in a line break, yet there is one item: the break closes an entry and
    // does not begin an empty one. The typed file is restored as text without joining the list.
    QCOMPARE(form.ComboBox4->count(), 1);
    QCOMPARE(form.ComboBox4->itemText(0), QStringLiteral("/a/one.bin"));
    QCOMPARE(form.ComboBox4->currentText(), QStringLiteral("/a/typed.bin"));
    QVERIFY(form.close());
    QCOMPARE(fixture.Stored(QStringLiteral("osdownloaded")).toString(),
             QStringLiteral("/a/one.bin\r\n"));
    QCOMPARE(fixture.Stored(QStringLiteral("lastosdownloaded")).toString(),
             QStringLiteral("/a/typed.bin"));
  }

  // Integers kept as text are read as decimal text and stay text; anything else that is not
  // an integer leaves the designed value.
  void IntegerKinds_data() {
    // A row holds the value found under "top", the y position the dialog then opens at, and the
    // value its close leaves there.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("top");
    QTest::addColumn<QVariant>("written");
    QTest::newRow("text") << QVariant(QStringLiteral("120")) << 120
                          << QVariant(QStringLiteral("120"));
    QTest::newRow("integer") << QVariant(120) << 120 << QVariant(120);
    // The number falls back to the designed 111, but the kind is kept: the close writes the text
    // "111", not an integer.
    QTest::newRow("text, not a number")
        << QVariant(QStringLiteral("high")) << 111 << QVariant(QStringLiteral("111"));
    // Bytes are neither an integer nor text, so 111 is used and written back as an integer.
    QTest::newRow("raw bytes") << QVariant(QByteArray("\x01\x02", 2)) << 111 << QVariant(111);
  }
  void IntegerKinds() {
    QFETCH(QVariant, stored);
    QFETCH(int, top);
    QFETCH(QVariant, written);
    FormFixture fixture;
    fixture.Store(QStringLiteral("top"), stored);
    TForm1& form = fixture.MakeForm();
    QCOMPARE(form.pos().y(), top);
    // Nothing is stored for "left", so a bad "top" must not disturb its default.
    QCOMPARE(form.pos().x(), 195);
    QVERIFY(form.close());
    const QVariant value = fixture.Stored(QStringLiteral("top"));
    QCOMPARE(value, written);
    // The kind is compared as well as the value, since keeping text as text is half of the rule.
    QCOMPARE(value.typeId(), written.typeId());
  }

  void StoredSizeResizesAndKeepsTheAnchors() {
    FormFixture fixture;
    fixture.Store(QStringLiteral("width"), 415);
    fixture.Store(QStringLiteral("height"), 223);
    fixture.Store(QStringLiteral("left"), 10);
    TForm1& form = fixture.MakeForm();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The frame's share is known once the window is shown. It is zero on a platform that draws no
    // frame.
    const QSize frame = form.frameGeometry().size() - form.size();
    QCOMPARE(form.size() + frame, QSize(415, 223));
    // How far the window exceeds its designed 315 by 173. Without a frame that is 415 - 315 = 100
    // and 223 - 173 = 50, which puts Button1 at 337, 198.
    const int wider = form.width() - 315;
    const int taller = form.height() - 173;
    QCOMPARE(form.Button1->geometry(), QRect(237 + wider, 148 + taller, 75, 25));
    // The status line and the bar grow in width with the window but keep their top and height.
    QCOMPARE(form.Label33->geometry(), QRect(0, 104, 304 + wider, 13));
    QCOMPARE(form.ProgressBar3->geometry(), QRect(0, 120, 313 + wider, 16));
    QCOMPARE(form.Button15->geometry(), QRect(112, 72, 75, 25));  // not anchored
    QVERIFY(form.close());
    // The same numbers come back, so a window does not grow or shrink by its frame from run to
    // run.
    QCOMPARE(fixture.Stored(QStringLiteral("width")), QVariant(415));
    QCOMPARE(fixture.Stored(QStringLiteral("height")), QVariant(223));
  }

  // The user's store on Linux is an INI file, which keeps every value as text.
  void IniFileRoundTrip() {
    FormFixture fixture;
    const QString file = fixture.dir.filePath(QStringLiteral("Tilmo.conf"));
    FormDeps deps = fixture.Deps();
    deps.settings = {file, QSettings::IniFormat};
    {
      // The inner block destroys the first dialog before the second one reads the file. The deps
      // are copied, not moved, because both dialogs use them.
      TForm1 form(deps);
      form.Timer1->stop();
      form.ComboBox4->addItems({QStringLiteral("/a/one.bin"), QStringLiteral("/b/two.bin")});
      form.ComboBox4->setEditText(QStringLiteral("/b/two.bin"));
      form.move(40, 50);
      QVERIFY(form.close());
    }
    TForm1 form(deps);
    form.Timer1->stop();
    // The place was written as text, so this also shows that text is turned back into numbers.
    QCOMPARE(form.pos(), QPoint(40, 50));
    QCOMPARE(form.size(), QSize(315, 173));
    QCOMPARE(form.ComboBox4->count(), 2);
    QCOMPARE(form.ComboBox4->itemText(1), QStringLiteral("/b/two.bin"));
    QCOMPARE(form.ComboBox4->currentText(), QStringLiteral("/b/two.bin"));
    QSettings ini(file, QSettings::IniFormat);
    // Each entry ends in a line break, the last one too. The INI format escapes these characters,
    // so they survive inside a single value.
    QCOMPARE(ini.value(QStringLiteral("window/osdownloaded")).toString(),
             QStringLiteral("/a/one.bin\r\n/b/two.bin\r\n"));
  }

  // A store that cannot be written keeps the dialog open; the next close may succeed.
  void FailedWriteKeepsTheDialogOpen() {
    FormFixture fixture;
    TForm1& form = fixture.MakeForm();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Makes TypedStore::Write report failure. The flag is shared by all fixtures, and the
    // fixture's constructor clears it, so a test that stops early does not spoil the next.
    TypedStore::fail_writes = true;
    QVERIFY(!form.close());
    QVERIFY(form.isVisible());
    // The store has to survive a failed close, or the next close would have nothing to write to.
    QVERIFY(form.Settings != nullptr);
    QCOMPARE(fixture.messages.size(), std::size_t{1});
    QVERIFY(fixture.messages[0].text.starts_with("The settings could not be written to "));
    QCOMPARE(fixture.messages[0].caption, "Tilmo");

    TypedStore::fail_writes = false;
    QVERIFY(form.close());
    QCOMPARE(fixture.Stored(QStringLiteral("left")), QVariant(form.frameGeometry().left()));
    // Still the one message from the failed attempt: the successful close shows none.
    QCOMPARE(fixture.messages.size(), std::size_t{1});
  }

  // Settings that can never be written, whatever the user's rights: the store finds something
  // other than a file where it reads, writes or locks. The dialog opens with the defaults
  // (a pipe would block it for good), and every close shows the error and leaves the dialog
  // open with its store. What was in the way is left as it was.
  void SettingsThatCannotBeWritten() {
    struct Case {
      const char* name;
      const char* file;      // the settings file, in a fresh folder
      const char* obstacle;  // what is in the way
      Kind kind;
    };
    // Where file and obstacle are equal, the settings file itself is the wrong kind. In the other
    // rows its folder or its lock file is.
    const Case cases[] = {
        {"a directory as the file", "Tilmo.conf", "Tilmo.conf", Kind::Directory},
        {"a pipe as the file", "Tilmo.conf", "Tilmo.conf", Kind::Pipe},
        {"a file as its folder", "plain/Tilmo.conf", "plain", Kind::RegularFile},
        {"a directory as the lock", "Tilmo.conf", "Tilmo.conf.lock", Kind::Directory},
        {"a pipe as the lock", "Tilmo.conf", "Tilmo.conf.lock", Kind::Pipe},
    };
    for (const Case& one : cases) {
      // A new fixture for each case brings an empty folder, so one obstacle cannot affect the next
      // case.
      FormFixture fixture;
      const QString file = fixture.dir.filePath(QString::fromLatin1(one.file));
      const QString obstacle = fixture.dir.filePath(QString::fromLatin1(one.obstacle));
      // Put in place before the dialog is built, so that the first read already meets it.
      QVERIFY2(Make(one.kind, obstacle), one.name);
      FormDeps deps = fixture.Deps();
      deps.settings = {file, QSettings::IniFormat};
      TForm1 form(std::move(deps));
      form.Timer1->stop();
      form.show();
      QVERIFY(QTest::qWaitForWindowExposed(&form));
      QVERIFY2(form.pos() == QPoint(195, 111), one.name);
      form.ComboBox4->setEditText(QStringLiteral("/images/os.bin"));

      // The message names the settings file even when the obstacle is its folder or its lock.
      const ShownMessage not_written{"The settings could not be written to " + file.toStdString(),
                                     "Tilmo"};
      QVERIFY2(!form.close(), one.name);
      QVERIFY(form.isVisible());
      QVERIFY(form.Settings != nullptr);
      QVERIFY2(fixture.messages == std::vector{not_written}, one.name);

      QVERIFY2(!form.close(), one.name);
      QVERIFY(form.isVisible());
      QVERIFY(form.Settings != nullptr);
      // Exactly two equal messages: the second close tried again and reported once more.
      QVERIFY(fixture.messages == std::vector(2, not_written));
      QVERIFY2(KindAt(obstacle) == one.kind, one.name);
      // Comparing through string_view compares the characters, not the two pointers. When the
      // obstacle is not the settings file, no settings file may have appeared beside it.
      if (one.obstacle != std::string_view(one.file)) {
        QVERIFY2(KindAt(file) == Kind::Nothing, one.name);
      }
    }
  }

  // The user's store is the file the platform's own user store would use.
  void UserPlaceIsThePlatformsFile() {
    // Built just to learn the path Qt derives from the two names; no value is set through it.
    const QSettings platform(QSettings::NativeFormat, QSettings::UserScope,
                             QString::fromLatin1(kSettingsOrganisation),
                             QString::fromLatin1(kSettingsApplication));
    QCOMPARE(UserSettingsPlace().path, platform.fileName());
    // The literal pins the names: changing the constants would pass the comparison above, yet
    // users would lose sight of their stored settings.
    QVERIFY(UserSettingsPlace().path.endsWith(QStringLiteral("/Corvane/Tilmo.conf")));
  }

  // The store a close releases is gone: a second close writes nothing.
  void SettingsAreWrittenOnce() {
    FormFixture fixture;
    TForm1& form = fixture.MakeForm();
    form.ComboBox4->setEditText(QStringLiteral("first"));
    // FormClose is called directly, so the second call is made whatever the window's state is.
    QVERIFY(!form.FormClose().has_value());
    form.ComboBox4->setEditText(QStringLiteral("second"));
    QVERIFY(!form.FormClose().has_value());
    // The text "second" was set after the store had been released, so it must not arrive here.
    QCOMPARE(fixture.Stored(QStringLiteral("lastosdownloaded")).toString(),
             QStringLiteral("first"));
  }
};

}  // namespace tilmo::test

QTEST_MAIN(tilmo::test::FormSettingsTest)
#include "form_settings_test.moc"
