// Downloads from the dialog, as a user does them, into the virtual calculator behind the
// emulator pipe.
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>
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

  static FormDeps Deps(Session& session) {
    FormDeps deps = session.fixture.Deps();
    deps.list_connections = &TIOObject::ListConnections;
    deps.choose_file = [&session](QFileDialog&) { return session.chosen; };
    return deps;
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

  void WholeDownload() {
    Session session;
    Prepare(session, 3 * 256 + 17);
    TForm1 form(Deps(session));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    PickConnectionAndFile(session, form);

    QTest::mouseClick(form.Button15, Qt::LeftButton);

    QCOMPARE(session.fixture.messages.size(), std::size_t{0});
    QCOMPARE(form.Label33->text(), QStringLiteral("sent in 0 seconds"));
    // The bar counts the pages confirmed before the one in flight.
    QCOMPARE(form.ProgressBar3->maximum(), 4);
    QCOMPARE(form.ProgressBar3->value(), 3);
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
    QCOMPARE(summary->pages_programmed, 4);
    ExpectFlashHolds(session);
  }

  // A close while pages flow saves at once; the download runs to its end, then the window
  // goes, and a further close writes nothing.
  void CloseDuringDownload() {
    Session session;
    Prepare(session, 40 * 256);
    TForm1 form(Deps(session));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    PickConnectionAndFile(session, form);
    TypedStore::writes = 0;

    int pages_at_close = -1;
    bool saved_at_close = false;
    const auto close_twice = [&] {
      pages_at_close = form.ProgressBar3->value();
      QVERIFY(!form.close());
      saved_at_close = TypedStore::writes == 1 && form.Settings == nullptr && form.isVisible();
      QTimer::singleShot(0, &form, [&] { form.close(); });
    };
    // The press arrives in the program's event loop, which ends when the program would; the
    // closes run at the page stream's first and second pause for pending events.
    QTimer::singleShot(0, &form, [&] {
      QTimer::singleShot(0, &form, close_twice);
      QTest::mouseClick(form.Button15, Qt::LeftButton);
    });
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    bound.start(30000);
    QCOMPARE(QCoreApplication::exec(), 0);

    QVERIFY(pages_at_close >= 0 && pages_at_close < form.ProgressBar3->maximum());
    QVERIFY(saved_at_close);
    QCOMPARE(TypedStore::writes, 1);
    QVERIFY(!form.isVisible());
    QCOMPARE(session.fixture.messages.size(), std::size_t{0});
    QCOMPARE(form.Label33->text(), QStringLiteral("sent in 0 seconds"));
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
    deps.download.open_channel = [&session](const std::string& name) {
      std::unique_ptr<TIOObject> io = TIOObject::OpenIOObject(name);
      QFile::remove(session.image);
      return io;
    };
    TForm1 form(std::move(deps));
    session.fixture.on_message = [&] { enabled_at_message = form.Button1->isEnabled(); };
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    PickConnectionAndFile(session, form);

    QTest::mouseClick(form.Button15, Qt::LeftButton);

    QCOMPARE(session.fixture.messages.size(), std::size_t{1});
    const ShownMessage& shown = session.fixture.messages[0];
    QCOMPARE(shown.caption, std::string("Tilmo"));
    QVERIFY2(shown.text.find("os.bin") != std::string::npos, shown.text.c_str());
    QVERIFY(enabled_at_message);
    QVERIFY(form.IO() == nullptr);
    QVERIFY(!form.Busy());
    QCOMPARE(form.ComboBox4->itemText(form.ComboBox4->count() - 1), session.image);
    QVERIFY(form.isVisible());
  }
};

}  // namespace tilmo::test

QTEST_MAIN(tilmo::test::DownloadTest)
#include "download_test.moc"
