// The once-a-second refresh of the connection list, driven tick by tick.
#include <QComboBox>
#include <QPushButton>
#include <QtTest>

#include "tests/gui/form_fixture.h"

namespace tilmo::test {

namespace {

QStringList Items(const QComboBox& box) {
  QStringList items;
  for (int i = 0; i < box.count(); ++i) items.append(box.itemText(i));
  return items;
}

std::vector<std::string> Names(const QStringList& list) {
  std::vector<std::string> names;
  for (const QString& name : list) names.push_back(name.toStdString());
  return names;
}

}  // namespace

class ConnectionRefreshTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row: the list before, the selection, the fresh list; the list and selection after.
  void Passes_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("fresh");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("selection");

    QTest::newRow("unchanged") << QStringList{"COM1", "CV01"} << 1 << QStringList{"COM1", "CV01"}
                               << QStringList{"COM1", "CV01"} << "CV01";
    QTest::newRow("vanished and new go last, unsorted")
        << QStringList{"COM1", "COM3", "CV01"} << 1 << QStringList{"COM2", "COM3", "CV01", "CV02"}
        << QStringList{"COM3", "CV01", "COM2", "CV02"} << "COM3";
    QTest::newRow("adjacent vanished entries")
        << QStringList{"A1", "CV01", "CV02", "COM4"} << 3 << QStringList{"COM4"}
        << QStringList{"COM4"} << "COM4";
    QTest::newRow("selected vanishes")
        << QStringList{"COM1", "CV01"} << 1 << QStringList{"COM1"} << QStringList{"COM1"} << "";
    QTest::newRow("only entry vanishes")
        << QStringList{"CV01"} << 0 << QStringList{} << QStringList{} << "";
    QTest::newRow("other case is the same entry")
        << QStringList{"CV01"} << 0 << QStringList{"cv01", "com1"} << QStringList{"CV01", "com1"}
        << "CV01";
    QTest::newRow("no selection stays none")
        << QStringList{} << -1 << QStringList{"COM1", "CV01"} << QStringList{"COM1", "CV01"} << "";
  }

  void Passes() {
    QFETCH(QStringList, before);
    QFETCH(int, selected);
    QFETCH(QStringList, fresh);
    QFETCH(QStringList, after);
    QFETCH(QString, selection);

    FormFixture fixture;
    fixture.connections = Names(before);
    TForm1& form = fixture.MakeForm();
    form.Timer1Timer();  // the first tick, with nothing saved
    form.ComboBox1->setCurrentIndex(selected);
    QSignalSpy changes(form.ComboBox1, &QComboBox::currentIndexChanged);

    fixture.connections = Names(fresh);
    form.Timer1Timer();
    QCOMPARE(Items(*form.ComboBox1), after);
    QCOMPARE(form.ComboBox1->currentText(), selection);
    QCOMPARE(form.Button15->isEnabled(), !selection.isEmpty());
    QCOMPARE(changes.count(), 0);
  }

  void FirstTickRestoresTheSavedConnectionOnce() {
    FormFixture fixture;
    fixture.Store(QStringLiteral("com"), QStringLiteral("cv01"));
    fixture.connections = {"COM1", "CV01"};
    TForm1& form = fixture.MakeForm();
    QCOMPARE(form.ComboBox1->count(), 0);  // nothing before the first tick
    QVERIFY(!form.Button15->isEnabled());

    form.Timer1Timer();
    QVERIFY(form.PortRestored);
    QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("CV01"));
    QVERIFY(form.Button15->isEnabled());

    // Later ticks leave the user's choice alone.
    form.ComboBox1->setCurrentIndex(0);
    form.Timer1Timer();
    QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("COM1"));
  }

  void SavedConnectionThatShowsUpLaterIsNotSelected() {
    FormFixture fixture;
    fixture.Store(QStringLiteral("com"), QStringLiteral("CV02"));
    fixture.connections = {"COM1"};
    TForm1& form = fixture.MakeForm();
    form.Timer1Timer();
    QCOMPARE(form.ComboBox1->currentIndex(), -1);
    QVERIFY(!form.Button15->isEnabled());
    fixture.connections = {"COM1", "CV02"};
    form.Timer1Timer();
    QCOMPARE(form.ComboBox1->currentIndex(), -1);
  }

  // A tick that arrives during a download changes nothing, and the saved connection waits for
  // the first tick after it.
  void NothingWhileBusy() {
    FormFixture fixture;
    fixture.Store(QStringLiteral("com"), QStringLiteral("CV01"));
    fixture.connections = {"CV01"};
    TForm1* form_during = nullptr;
    int calls_during = -1;
    QStringList items_during;
    bool enabled_during = true;
    fixture.download.open_channel = [&](const std::string&) -> std::unique_ptr<TIOObject> {
      TForm1& form = *form_during;
      fixture.connections = {"COM7", "CV02"};
      const int calls = fixture.list_calls;
      form.Timer1Timer();
      calls_during = fixture.list_calls - calls;
      items_during = Items(*form.ComboBox1);
      enabled_during = form.Button15->isEnabled();
      return nullptr;
    };
    TForm1& form = fixture.MakeForm();
    form_during = &form;
    QFile image(fixture.dir.filePath(QStringLiteral("os.bin")));
    QVERIFY(image.open(QIODevice::WriteOnly));
    image.write("\x01", 1);  // an empty image is refused before the channel opens
    image.close();
    form.ComboBox4->setEditText(image.fileName());
    form.ComboBox1->addItem(QStringLiteral("CV01"));  // picked before any tick ran
    form.ComboBox1->setCurrentIndex(0);

    form.Button15Click();
    QCOMPARE(calls_during, 0);
    QCOMPARE(items_during, QStringList{"CV01"});
    QVERIFY(!enabled_during);
    QVERIFY(!form.PortRestored);

    form.Timer1Timer();
    QVERIFY(form.PortRestored);
    QCOMPARE(Items(*form.ComboBox1), (QStringList{"COM7", "CV02"}));
    QCOMPARE(form.ComboBox1->currentIndex(), -1);
  }
};

}  // namespace tilmo::test

QTEST_MAIN(tilmo::test::ConnectionRefreshTest)
#include "connection_refresh_test.moc"
