// SPDX-License-Identifier: GPL-2.0-or-later
// Downloads from the dialog, as a user does them, into the virtual calculator behind the
// emulator pipe.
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

bool BarIsEmpty(const QProgressBar& bar) {
  return bar.maximum() > bar.minimum() && bar.value() == bar.minimum();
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
    std::optional<sim::VirtualCalculator> calculator{std::in_place};
    std::unique_ptr<sim::PipeServer> server;
    QString image;
    QByteArray image_bytes;
    std::optional<QString> chosen;
  };

  // A dialog with the calculator offered as CV01 and an image file on disk.
  static void Prepare(Session& session, int image_size, std::vector<sim::Fault> faults = {}) {
    if (!faults.empty()) {
      sim::Options options;
      options.faults = std::move(faults);
      session.calculator.emplace(options);
    }
    session.server = std::make_unique<sim::PipeServer>(*session.calculator, "CV01");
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
  // runs `at_pause` at the page stream's first pause for pending events and `after` once the
  // download has returned. The loop's exit code; 2 when it ran for too long.
  static int DownloadInEventLoop(TForm1& form, const std::function<void()>& at_pause,
                                 const std::function<void()>& after = {}) {
    QTimer::singleShot(0, &form, [&form, &at_pause, &after] {
      QTimer::singleShot(0, &form, at_pause);
      QTest::mouseClick(form.Button15, Qt::LeftButton);
      if (after) after();
    });
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    bound.start(30000);
    return QCoreApplication::exec();
  }

  static void ExpectFlashHolds(const Session& session) {
    ExpectFlashHolds(session, session.image_bytes.size());
  }
  // The first `length` bytes of the image.
  static void ExpectFlashHolds(const Session& session, qsizetype length) {
    const auto flash = session.calculator->Flash();
    QVERIFY(flash.size() >= static_cast<std::size_t>(length));
    QVERIFY(std::equal(session.image_bytes.begin(), session.image_bytes.begin() + length,
                       flash.begin(),
                       [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
  }

 private slots:
  void initTestCase() {
    QVERIFY(runtime_.isValid());
    QVERIFY(QFile::setPermissions(runtime_.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
  }

  // Only a full image makes the loader set the boot bit and restart the calculator; the status
  // line says when that did not happen.
  void WholeDownload_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("pages");
    QTest::newRow("short image") << 3 * 256 + 17
                                 << QStringLiteral(
                                        "sent in \\d+ seconds; 4 pages written, not restarted")
                                 << 4;
    QTest::newRow("full image") << 512 * 256 << QStringLiteral("sent in \\d+ seconds") << 512;
  }
  void WholeDownload() {
    QFETCH(int, size);
    QFETCH(QString, status);
    QFETCH(int, pages);
    Session session;
    Prepare(session, size);
    const std::unique_ptr<TForm1> dialog = ShowDialog(session, Deps(session));
    QVERIFY(dialog);
    TForm1& form = *dialog;

    QTest::mouseClick(form.Button15, Qt::LeftButton);

    QVERIFY2(session.fixture.messages.empty(), Texts(session.fixture.messages).c_str());
    QVERIFY(ShowsStatus(form, status));
    // The bar counts the pages confirmed before the one in flight.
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
    QCOMPARE(summary->reset_seen, pages == 512);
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

  // A file that goes away after the check: the command cleans up, then the error's text is
  // shown, and the dialog is usable again.
  void ErrorAfterCleanUp() {
    Session session;
    Prepare(session, 256);
    FormDeps deps = Deps(session);
    bool enabled_at_message = true;
    QString status_at_message;
    deps.download.open_channel = [&session](const std::string& name) {
      std::unique_ptr<TIOObject> io = TIOObject::OpenIOObject(name);
      QFile::remove(session.image);
      return io;
    };
    const std::unique_ptr<TForm1> dialog = ShowDialog(session, std::move(deps));
    QVERIFY(dialog);
    TForm1& form = *dialog;
    session.fixture.on_message = [&] {
      enabled_at_message = form.Button1->isEnabled();
      status_at_message = form.Label33->text();
    };

    QTest::mouseClick(form.Button15, Qt::LeftButton);

    QCOMPARE(session.fixture.messages.size(), std::size_t{1});
    const ShownMessage& shown = session.fixture.messages[0];
    QCOMPARE(shown.caption, std::string("Tilmo"));
    QVERIFY2(shown.text.find("os.bin") != std::string::npos, shown.text.c_str());
    QVERIFY(enabled_at_message);
    QCOMPARE(status_at_message, QStringLiteral("download failed"));
    QCOMPARE(form.Label33->text(), QStringLiteral("download failed"));
    QVERIFY(form.IO() == nullptr);
    QVERIFY(!form.Busy());
    QCOMPARE(form.ComboBox4->itemText(form.ComboBox4->count() - 1), session.image);
    QVERIFY(form.isVisible());
  }

  // The line goes dead after the second page: the status line says the download failed and
  // what it had written, never "sent".
  void FailedDownloadSaysSo() {
    Session session;
    Prepare(session, 4 * 256, {sim::Fault{sim::FaultKind::HangupAfterPage, 1}});
    const std::unique_ptr<TForm1> dialog = ShowDialog(session, Deps(session));
    QVERIFY(dialog);
    TForm1& form = *dialog;

    QTest::mouseClick(form.Button15, Qt::LeftButton);

    QCOMPARE(session.fixture.messages.size(), std::size_t{1});
    QCOMPARE(session.fixture.messages[0].caption, std::string("Error"));
    QCOMPARE(form.Label33->text(), QStringLiteral("download failed: 2 of 4 pages written"));
    QVERIFY(StatusFits(form));
    QVERIFY(!form.Busy());
    QVERIFY(form.Button15->isEnabled());
    const std::optional<sim::Summary> summary = session.server->WaitForSession(kSessionLimit);
    QVERIFY(summary.has_value());
    QCOMPARE(summary->pages_programmed, 2);
    ExpectFlashHolds(session, 2 * 256);
  }

  // Nothing of the last download may read as the next one's result: the bar and the status
  // line are cleared before the next one opens its channel.
  void NextDownloadStartsClean() {
    Session session;
    Prepare(session, 3 * 256);
    FormDeps deps = Deps(session);
    int opened = 0;
    QString status_at_open;
    bool bar_empty_at_open = false;
    TForm1* opening = nullptr;
    deps.download.open_channel = [&](const std::string& name) -> std::unique_ptr<TIOObject> {
      if (++opened == 1) return TIOObject::OpenIOObject(name);
      status_at_open = opening->Label33->text();
      bar_empty_at_open = BarIsEmpty(*opening->ProgressBar3);
      return nullptr;  // the second one finds no calculator
    };
    const std::unique_ptr<TForm1> dialog = ShowDialog(session, std::move(deps));
    QVERIFY(dialog);
    TForm1& form = *dialog;
    opening = &form;
    QTest::mouseClick(form.Button15, Qt::LeftButton);
    QCOMPARE(form.ProgressBar3->value(), 2);
    QVERIFY(form.Label33->text().startsWith(QStringLiteral("sent in ")));

    QTest::mouseClick(form.Button15, Qt::LeftButton);

    QCOMPARE(opened, 2);
    QCOMPARE(status_at_open, QString());
    QVERIFY(bar_empty_at_open);
    QCOMPARE(session.fixture.messages,
             (std::vector<ShownMessage>{{"Error, cound not connect to calculator", "error"}}));
    QCOMPARE(form.Label33->text(), QStringLiteral("download failed"));
    QVERIFY(BarIsEmpty(*form.ProgressBar3));
  }

  // An empty image has nothing to write: it is refused before any channel opens, and the
  // calculator sees nothing.
  void EmptyImageIsRefused() {
    Session session;
    Prepare(session, 0);
    FormDeps deps = Deps(session);
    int opened = 0;
    deps.download.open_channel = [&](const std::string& name) {
      ++opened;
      return TIOObject::OpenIOObject(name);
    };
    const std::unique_ptr<TForm1> dialog = ShowDialog(session, std::move(deps));
    QVERIFY(dialog);
    TForm1& form = *dialog;

    QTest::mouseClick(form.Button15, Qt::LeftButton);

    QCOMPARE(
        session.fixture.messages,
        (std::vector<ShownMessage>{{"The file is empty: there is nothing to write", "error"}}));
    QCOMPARE(opened, 0);
    QVERIFY(!session.server->Finished());
    QCOMPARE(form.ComboBox4->count(), 0);  // not taken into the recent files
    QCOMPARE(form.Label33->text(), QStringLiteral("download failed"));
    QVERIFY(BarIsEmpty(*form.ProgressBar3));
    QVERIFY(form.Button15->isEnabled());
  }

  // Settings that cannot be written, closed during a download: the error is shown and the close
  // is abandoned, so the window stays when the download has run to its end; a later close that
  // can write them ends the program.
  void FailedSaveDuringDownloadKeepsTheDialog() {
    Session session;
    Prepare(session, 40 * 256);
    const std::unique_ptr<TForm1> dialog = ShowDialog(session, Deps(session));
    QVERIFY(dialog);
    TForm1& form = *dialog;
    TypedStore::fail_writes = true;

    bool open_at_close = false;
    const auto close_failing = [&] {
      QVERIFY(!form.close());
      open_at_close = form.isVisible() && form.Busy() && form.Settings != nullptr;
    };
    bool open_after_download = false;
    const auto close_again = [&] {
      open_after_download = form.isVisible() && !form.Busy() && form.Settings != nullptr;
      TypedStore::fail_writes = false;
      QVERIFY(form.close());
    };
    QCOMPARE(DownloadInEventLoop(form, close_failing, close_again), 0);

    QVERIFY(open_at_close);
    QVERIFY(open_after_download);
    QCOMPARE(session.fixture.messages.size(), std::size_t{1});
    QVERIFY(session.fixture.messages[0].text.starts_with("The settings could not be written to "));
    QVERIFY(!form.isVisible());
    // Written by the second close, the file among the recent ones by then.
    QCOMPARE(session.fixture.Stored(QStringLiteral("osdownloaded")).toString(),
             session.image + QStringLiteral("\r\n"));
    QVERIFY(form.Label33->text().startsWith(QStringLiteral("sent in ")));
    QVERIFY(session.server->WaitForSession(kSessionLimit).has_value());
    ExpectFlashHolds(session);
  }
};

}  // namespace tilmo::test

QTEST_MAIN(tilmo::test::DownloadTest)
#include "download_test.moc"
