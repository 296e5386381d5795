// SPDX-License-Identifier: GPL-2.0-or-later
// The once-a-second refresh of the connection list, driven tick by tick through the Qt combo
// box: the rules' own cases, and what the dialog adds to them (no change signals, the saved
// connection from its store, the Download button, the skip while a download runs).
#include <QComboBox>
#include <QPushButton>
#include <QtTest>

#include "tests/app/connection_refresh_cases.h"
#include "tests/gui/form_fixture.h"

namespace tilmo::test {

namespace {

QStringList Items(const QComboBox& box) {
  QStringList items;
  for (int i = 0; i < box.count(); ++i) items.append(box.itemText(i));
  return items;
}

QStringList List(const std::vector<std::string>& names) {
  QStringList list;
  for (const std::string& name : names) list.append(QString::fromStdString(name));
  return list;
}

}  // namespace

class ConnectionRefreshTest : public QObject {
  Q_OBJECT

 private slots:
  // The rules' cases of a later tick, each through the dialog's own combo box.
  void Passes_data() {
    QTest::addColumn<int>("row");
    const std::vector<RefreshCase>& cases = RefreshCases();
    for (std::size_t row = 0; row < cases.size(); ++row) {
      QTest::newRow(cases[row].name) << static_cast<int>(row);
    }
  }

  void Passes() {
    QFETCH(int, row);
    const RefreshCase& c = RefreshCases()[static_cast<std::size_t>(row)];

    FormFixture fixture;
    fixture.connections = c.before;
    TForm1& form = fixture.MakeForm();
    form.Timer1Timer();  // the first tick, with nothing saved
    form.ComboBox1->setCurrentIndex(c.selected);
    QSignalSpy changes(form.ComboBox1, &QComboBox::currentIndexChanged);

    fixture.connections = c.fresh;
    form.Timer1Timer();
    QCOMPARE(Items(*form.ComboBox1), List(c.after));
    QCOMPARE(form.ComboBox1->currentText(), QString::fromStdString(c.selection));
    QCOMPARE(form.Button15->isEnabled(), !c.selection.empty());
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
