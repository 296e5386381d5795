// SPDX-License-Identifier: GPL-2.0-or-later
// Window place and size from the settings, through the Qt window on Qt's offscreen screens: the
// rules' cases (tests/app/window_place_cases.h), each from the store to the window's frame and
// back into the store at the close.
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/app/window_place_cases.h"
#include "tests/gui/form_fixture.h"

namespace tilmo::test {

namespace {

// The offscreen platform's screens, without window frames.
QByteArray ScreensConfig() {
  // The names only need to differ, so they count up from 'A' in the order of kTwoScreens, the
  // order in which initTestCase later expects the screens.
  QStringList screens;
  char name = 'A';
  for (const ScreenRect& screen : kTwoScreens) {
    screens.append(QStringLiteral(R"({"name": "%1", "x": %2, "y": %3, "width": %4, "height": %5})")
                       .arg(QChar::fromLatin1(name++))
                       .arg(screen.left)
                       .arg(screen.top)
                       .arg(screen.width)
                       .arg(screen.height));
  }
  return QStringLiteral(R"({"windowFrameMargins": false, "screens": [%1]})")
      .arg(screens.join(u','))
      .toUtf8();
}

// Takes left, top, width and height, not two corners: QRect's right() is left + width - 1, so 0
// and 800 give 799.
QRect ToQRect(const ScreenRect& rect) {
  return {rect.left, rect.top, rect.width, rect.height};
}

}  // namespace

class WindowPlaceTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this before the rows and skips them if it fails: with other screens than the
  // configured ones, the expected frames would mean nothing.
  void initTestCase() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    QCOMPARE(screens.size(), static_cast<qsizetype>(kTwoScreens.size()));
    for (std::size_t i = 0; i < kTwoScreens.size(); ++i) {
      QCOMPARE(screens[static_cast<qsizetype>(i)]->availableGeometry(), ToQRect(kTwoScreens[i]));
    }
  }

  void StoredToWindow_data() {
    QTest::addColumn<int>("row");
    const std::vector<PlaceCase>& cases = PlaceCases();
    for (std::size_t row = 0; row < cases.size(); ++row) {
      // The row carries only its index; StoredToWindow looks the case up again in PlaceCases().
      QTest::newRow(cases[row].name) << static_cast<int>(row);
    }
  }
  void StoredToWindow() {
    QFETCH(int, row);
    const PlaceCase& c = PlaceCases()[static_cast<std::size_t>(row)];
    const QRect frame = ToQRect(c.frame);
    FormFixture fixture;
    const QString names[] = {QStringLiteral("left"), QStringLiteral("top"), QStringLiteral("width"),
                             QStringLiteral("height")};
    for (int i = 0; i < 4; ++i) {
      // A value the case leaves out is not stored at all, so the form meets a missing setting, not
      // a zero.
      if (!c.stored[i]) continue;
      fixture.Store(names[i],
                    c.as_text ? QVariant(QString::number(*c.stored[i])) : QVariant(*c.stored[i]));
    }
    TForm1& form = fixture.MakeForm();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.frameGeometry(), frame);
    // The close button keeps its corner.
    QCOMPARE(form.Button1->geometry().bottomRight(), QPoint(frame.width() - 4, frame.height() - 1));

    QVERIFY(form.close());
    const int written[] = {frame.left(), frame.top(), frame.width(), frame.height()};
    for (int i = 0; i < 4; ++i) {
      // toInt() reads a number and its text alike, so the check holds whichever form the value has
      // in the store.
      QCOMPARE(fixture.Stored(names[i]).toInt(), written[i]);
    }
  }
};

}  // namespace tilmo::test

int main(int argc, char** argv) {
  QTemporaryDir dir;
  QFile config(dir.filePath(QStringLiteral("screens.json")));
  if (!config.open(QIODevice::WriteOnly) || config.write(tilmo::test::ScreensConfig()) < 0) {
    return 1;
  }
  config.close();
  // Must come after the file is closed, so its content is flushed, and before QApplication, whose
  // constructor loads the platform plugin and reads the variable. The folder is declared first and
  // so outlives the application.
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
  QApplication application(argc, argv);
  tilmo::test::WindowPlaceTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "window_place_test.moc"
