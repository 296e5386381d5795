// SPDX-License-Identifier: GPL-2.0-or-later
// Downloads from the dialog, as a user does them, into the virtual calculator behind the
// emulator pipe: what only the real dialog shows. The ways a download ends, the clean-up, the
// recent files and the close during a download are the dialog logic's and the Download
// command's tests (tests/app); these show them wired to Qt's widgets, events and store.
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>

#include "sim/pipe_server.h"
#include "sim/virtual_calculator.h"
#include "tests/gui/form_fixture.h"

namespace tilmo::test {

namespace {

using namespace std::chrono_literals;

constexpr auto kSessionLimit = 10s;

// The status line is one line of fixed width: a text that does not fit is cut at both ends.
bool StatusFits(const TForm1& form) {
  return QFontMetrics(form.Label33->font()).horizontalAdvance(form.Label33->text()) <=
         form.Label33->width();
}

std::string Texts(const std::vector<ShownMessage>& messages) {
  std::string texts;
  for (const ShownMessage& message : messages)
    texts += message.caption + ": " + message.text + "\n";
  return texts;
}

// The whole status line matches the pattern, and fits its line.
bool ShowsStatus(const TForm1& form, const QString& pattern) {
  const QString text = form.Label33->text();
  if (!QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch()) {
    qWarning("status line: %s", qPrintable(text));
    return false;
  }
  return StatusFits(form);
}

QByteArray RandomImage(int size) {
  std::mt19937 random(1234);
  QByteArray bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

}  // namespace

class DownloadTest : public QObject {
  Q_OBJECT

 private:
  // The emulator pipes live in a private runtime directory.
  QTemporaryDir runtime_;

  struct Session {
    FormFixture fixture;
    sim::VirtualCalculator calculator;
    std::unique_ptr<sim::PipeServer> server;
    QString image;
    QByteArray image_bytes;
    std::optional<QString> chosen;
  };

  // A dialog with the calculator offered as CV01 and an image file on disk.
  static void Prepare(Session& session, int image_size) {
    session.server = std::make_unique<sim::PipeServer>(session.calculator, "CV01");
    session.image = session.fixture.dir.filePath(QStringLiteral("os.bin"));
    session.image_bytes = RandomImage(image_size);
    QFile file(session.image);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(session.image_bytes);
  }

  // What the user does: wait for CV01 to be listed, pick it, browse for the file.
  static void PickConnectionAndFile(Session& session, TForm1& form) {
    QTRY_VERIFY_WITH_TIMEOUT(form.ComboBox1->findText(QStringLiteral("CV01")) >= 0, 5000);
    form.ComboBox1->setCurrentIndex(form.ComboBox1->findText(QStringLiteral("CV01")));
    QVERIFY(form.Button15->isEnabled());
    session.chosen = session.image;
    QTest::mouseClick(form.Button14, Qt::LeftButton);
    QCOMPARE(form.ComboBox4->currentText(), session.image);
  }

  // The dialog shown, CV01 picked and the image browsed for; nothing when that failed.
  static std::unique_ptr<TForm1> ShowDialog(Session& session, FormDeps deps) {
    auto form = std::make_unique<TForm1>(std::move(deps));
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get())) return nullptr;
    PickConnectionAndFile(session, *form);
    if (QTest::currentTestFailed()) return nullptr;
    return form;
  }

  static FormDeps Deps(Session& session) {
    FormDeps deps = session.fixture.Deps();
    deps.list_connections = &TIOObject::ListConnections;
    deps.choose_file = [&session](QFileDialog&) { return session.chosen; };
    return deps;
  }

  // Presses Download inside the program's event loop, which ends when the program would, and
  // runs `at_pause` at the page stream's first pause for pending events. The loop's exit code;
  // 2 when it ran for too long.
  static int DownloadInEventLoop(TForm1& form, const std::function<void()>& at_pause) {
    QTimer::singleShot(0, &form, [&form, &at_pause] {
      QTimer::singleShot(0, &form, at_pause);
      QTest::mouseClick(form.Button15, Qt::LeftButton);
    });
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    bound.start(30000);
    return QCoreApplication::exec();
  }

  static void ExpectFlashHolds(const Session& session) {
    const auto flash = session.calculator.Flash();
    QVERIFY(flash.size() >= static_cast<std::size_t>(session.image_bytes.size()));
    QVERIFY(std::equal(session.image_bytes.begin(), session.image_bytes.end(), flash.begin(),
                       [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
  }

 private slots:
  void initTestCase() {
    QVERIFY(runtime_.isValid());
    QVERIFY(QFile::setPermissions(runtime_.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
  }

  // A short image from the pick of the connection to the flash: the status line (the longest
  // it shows) fits, the bar counts the pages confirmed before the one in flight, the file joins
  // the recent list, and the dialog is usable again.
  void WholeDownload() {
    const int size = 3 * 256 + 17;
    const int pages = 4;
    Session session;
    Prepare(session, size);
    const std::unique_ptr<TForm1> dialog = ShowDialog(session, Deps(session));
    QVERIFY(dialog);
    TForm1& form = *dialog;

    QTest::mouseClick(form.Button15, Qt::LeftButton);

    QVERIFY2(session.fixture.messages.empty(), Texts(session.fixture.messages).c_str());
    QVERIFY(
        ShowsStatus(form, QStringLiteral("sent in \\d+ seconds; 4 pages written, not restarted")));
    QCOMPARE(form.ProgressBar3->maximum(), pages);
    QCOMPARE(form.ProgressBar3->value(), pages - 1);
    QCOMPARE(form.ComboBox4->count(), 1);
    QCOMPARE(form.ComboBox4->itemText(0), session.image);
    for (QWidget* control :
         {static_cast<QWidget*>(form.ComboBox1), static_cast<QWidget*>(form.Button1),
          static_cast<QWidget*>(form.Button14), static_cast<QWidget*>(form.Button15),
          static_cast<QWidget*>(form.ComboBox4)}) {
      QVERIFY(control->isEnabled());
    }
    QVERIFY(!form.Busy());
    QVERIFY(form.IO() == nullptr);
    const std::optional<sim::Summary> summary = session.server->WaitForSession(kSessionLimit);
    QVERIFY(summary.has_value());
    QCOMPARE(summary->pages_programmed, pages);
    QVERIFY(!summary->reset_seen);  // only a full image restarts the calculator
    ExpectFlashHolds(session);
  }

  // A close while pages flow saves at once; the download runs to its end, then the window
  // goes, and a further close writes nothing.
  void CloseDuringDownload() {
    Session session;
    Prepare(session, 40 * 256);
    const std::unique_ptr<TForm1> dialog = ShowDialog(session, Deps(session));
    QVERIFY(dialog);
    TForm1& form = *dialog;
    TypedStore::writes = 0;

    int pages_at_close = -1;
    bool saved_at_close = false;
    const auto close_twice = [&] {
      pages_at_close = form.ProgressBar3->value();
      QVERIFY(!form.close());
      saved_at_close = TypedStore::writes == 1 && form.Settings == nullptr && form.isVisible();
      QTimer::singleShot(0, &form, [&] { form.close(); });
    };
    // The closes run at the page stream's first and second pause for pending events.
    QCOMPARE(DownloadInEventLoop(form, close_twice), 0);

    QVERIFY(pages_at_close >= 0 && pages_at_close < form.ProgressBar3->maximum());
    QVERIFY(saved_at_close);
    QCOMPARE(TypedStore::writes, 1);
    QVERIFY(!form.isVisible());
    QCOMPARE(session.fixture.messages.size(), std::size_t{0});
    QVERIFY(
        ShowsStatus(form, QStringLiteral("sent in \\d+ seconds; 40 pages written, not restarted")));
    // The recent list was saved as it stood at the close: the file was in it by then.
    QCOMPARE(session.fixture.Stored(QStringLiteral("osdownloaded")).toString(),
             session.image + QStringLiteral("\r\n"));
    QCOMPARE(session.fixture.Stored(QStringLiteral("com")).toString(), QStringLiteral("CV01"));
    QVERIFY(session.server->WaitForSession(kSessionLimit).has_value());
    ExpectFlashHolds(session);
  }
};

}  // namespace tilmo::test

QTEST_MAIN(tilmo::test::DownloadTest)
#include "download_test.moc"
