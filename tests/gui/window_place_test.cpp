// Window place and size from the settings, on two screens: A at 0,0 of 1024 x 768 and B at
// 1024,-200 of 640 x 480, without window frames. Stored values may be any integers; the window
// always opens at least half on a screen, title bar included, and no smaller than designed
// nor larger than its screen.
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <limits>

#include "tests/gui/form_fixture.h"

namespace tilmo::test {

namespace {

constexpr char kScreens[] = R"({"windowFrameMargins": false, "screens": [)"
                            R"({"name": "A", "x": 0, "y": 0, "width": 1024, "height": 768},)"
                            R"({"name": "B", "x": 1024, "y": -200, "width": 640, "height": 480}]})";

constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

// Stored left, top, width, height; an invalid value is not stored.
using Stored = QList<QVariant>;

}  // namespace

class WindowPlaceTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    QCOMPARE(screens.size(), 2);
    QCOMPARE(screens[1]->availableGeometry(), QRect(1024, -200, 640, 480));
  }

  void StoredToWindow_data() {
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<QRect>("frame");
    const QVariant none;
    QTest::newRow("nothing stored") << Stored{none, none, none, none} << QRect(195, 111, 315, 173);
    QTest::newRow("on screen B") << Stored{1100, -100, 400, 300} << QRect(1100, -100, 400, 300);
    QTest::newRow("across both screens") << Stored{900, 100, 315, 173} << QRect(900, 100, 315, 173);
    QTest::newRow("half off the left of A")
        << Stored{-157, 300, 315, 173} << QRect(-157, 300, 315, 173);
    QTest::newRow("more off the left of A")
        << Stored{-400, 300, 315, 173} << QRect(-157, 300, 315, 173);
    QTest::newRow("past the right of B") << Stored{1600, 0, 315, 173} << QRect(1506, 0, 315, 173);
    QTest::newRow("title bar above A") << Stored{100, -50, 315, 173} << QRect(100, 0, 315, 173);
    QTest::newRow("title bar at the bottom of A")
        << Stored{100, 760, 315, 173} << QRect(100, 738, 315, 173);
    QTest::newRow("below B, nearer to it than to A")
        << Stored{1100, 500, 315, 173} << QRect(1100, 250, 315, 173);
    QTest::newRow("smaller than designed") << Stored{100, 100, 50, 20} << QRect(100, 100, 315, 173);
    QTest::newRow("20000 x 15000") << Stored{0, 0, 20000, 15000} << QRect(0, 0, 1024, 768);
    QTest::newRow("largest integers")
        << Stored{kMax, kMax, kMax, kMax} << QRect(1344, 250, 640, 480);
    QTest::newRow("smallest integers")
        << Stored{kMin, kMin, kMin, kMin} << QRect(-157, 0, 315, 173);
    QTest::newRow("smallest integers as text")
        << Stored{QStringLiteral("-2147483648"), QStringLiteral("-2147483648"),
                  QStringLiteral("-2147483648"), QStringLiteral("-2147483648")}
        << QRect(-157, 0, 315, 173);
  }
  void StoredToWindow() {
    QFETCH(Stored, stored);
    QFETCH(QRect, frame);
    FormFixture fixture;
    const QString names[] = {QStringLiteral("left"), QStringLiteral("top"), QStringLiteral("width"),
                             QStringLiteral("height")};
    for (int i = 0; i < 4; ++i) {
      if (stored[i].isValid()) fixture.Store(names[i], stored[i]);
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
      QCOMPARE(fixture.Stored(names[i]).toInt(), written[i]);
    }
  }
};

}  // namespace tilmo::test

int main(int argc, char** argv) {
  QTemporaryDir dir;
  QFile config(dir.filePath(QStringLiteral("screens.json")));
  if (!config.open(QIODevice::WriteOnly) || config.write(tilmo::test::kScreens) < 0) return 1;
  config.close();
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
  QApplication application(argc, argv);
  tilmo::test::WindowPlaceTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "window_place_test.moc"
