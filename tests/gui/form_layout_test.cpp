// SPDX-License-Identifier: GPL-2.0-or-later
// The dialog as built: places, texts, kinds of controls, tab order, and the small handlers.
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include "tests/gui/form_fixture.h"

namespace tilmo::test {

// Builds the dialog over the fixture's private settings and compares its geometry, window flags
// and tab order with fixed values. The remaining tests drive its handlers directly or through Qt
// events and look at what the widgets then show. Most take the dialog from MakeForm, which stops
// the timer so that ticks come from the test. Two build it from Deps instead, one to see the timer
// running and one to answer the file dialog itself.
class FormLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void PlacesAndTexts() {
    FormFixture fixture;
    TForm1& form = fixture.MakeForm();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QCOMPARE(form.windowTitle(), QStringLiteral("Download"));
    QCOMPARE(form.size(), QSize(315, 173));
    struct Place {
      QWidget* widget;
      QRect rect;
      QString text;
    };
    // Rows without a text are compared by place alone. The empty text of Label33 is checked after
    // the loop.
    const Place places[] = {
        {form.Label22, {0, 8, 52, 13}, QStringLiteral("Connect to")},
        {form.ComboBox1, {56, 8, 145, 21}, {}},
        {form.Label32, {32, 40, 16, 13}, QStringLiteral("File")},
        {form.ComboBox4, {56, 40, 145, 21}, {}},
        {form.Button14, {208, 40, 75, 25}, QStringLiteral("Browse")},
        {form.Button15, {112, 72, 75, 25}, QStringLiteral("Download")},
        {form.Label33, {0, 104, 304, 13}, {}},
        {form.ProgressBar3, {0, 120, 313, 16}, {}},
        {form.Button1, {237, 148, 75, 25}, QStringLiteral("Close")},
    };
    for (const Place& place : places) {
      // The class name alone would not tell the three buttons apart in a failure, so the row's
      // text is added to it.
      const QString name = place.widget->metaObject()->className();
      const QRect got = place.widget->geometry();
      if (auto* label = qobject_cast<QLabel*>(place.widget); label && label != form.Label33) {
        // Sized to the text where the platform's font is wider than the designed one.
        QCOMPARE(got.topLeft(), place.rect.topLeft());
        QVERIFY2(got.width() >= place.rect.width() && got.height() >= place.rect.height(),
                 qPrintable(label->text()));
        QCOMPARE(label->text(), place.text);
      } else {
        QVERIFY2(got == place.rect, qPrintable(name + u' ' + place.text));
      }
      if (auto* button = qobject_cast<QPushButton*>(place.widget)) {
        QCOMPARE(button->text(), place.text);
      }
    }
    QCOMPARE(form.Label33->text(), QString());
    // The alignment value also holds vertical bits, so these are masked out before the comparison.
    QCOMPARE(form.Label33->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  }

  void KindsAndStartState() {
    FormFixture fixture;
    // Built directly, because MakeForm would already have stopped the timer whose start is checked
    // here. It is stopped straight after these checks so that no tick changes the start state
    // examined below.
    TForm1 form(fixture.Deps());
    QVERIFY(form.Timer1->isActive());
    QCOMPARE(form.Timer1->interval(), 1000);
    form.Timer1->stop();

    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags.testFlag(Qt::Dialog));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(form.minimumSize(), form.maximumSize());

    QVERIFY(!form.ComboBox1->isEditable());
    QVERIFY(form.ComboBox4->isEditable());
    QCOMPARE(form.ComboBox4->insertPolicy(), QComboBox::NoInsert);
    // Added in reverse alphabetical order on purpose: a sorting box would have z.bin at index 1.
    form.ComboBox4->addItem(QStringLiteral("z.bin"));
    form.ComboBox4->addItem(QStringLiteral("a.bin"));
    QCOMPARE(form.ComboBox4->itemText(1), QStringLiteral("a.bin"));  // kept unsorted

    QVERIFY(!form.Button15->isEnabled());
    QCOMPARE(form.ProgressBar3->minimum(), 0);
    QCOMPARE(form.ProgressBar3->maximum(), 100);
    QCOMPARE(form.ProgressBar3->value(), 0);
    QCOMPARE(form.ComboBox1->count(), 0);
    QVERIFY(!form.Busy());
    QVERIFY(!form.PortRestored);
    QVERIFY(form.IO() == nullptr);
  }

  // The progress bar takes no focus, so it drops out of the order.
  void TabOrder() {
    FormFixture fixture;
    TForm1& form = fixture.MakeForm();
    // This is the expected order as well as the filter for the walk below. Close comes second,
    // ahead of Download.
    const QList<QWidget*> controls = {form.ComboBox1, form.Button1, form.Button15, form.ComboBox4,
                                      form.Button14};
    QList<QWidget*> order;
    QWidget* widget = form.ComboBox1;
    // The focus chain is a ring that also passes through widgets outside the list, such as labels
    // and the inner parts of the combo boxes, so those are skipped. The walk ends when it is back
    // at the start or has met all five controls, and a missing control therefore fails the
    // comparison instead of looping for ever.
    do {
      if (controls.contains(widget) && !order.contains(widget)) order.append(widget);
      widget = widget->nextInFocusChain();
    } while (widget != form.ComboBox1 && order.size() < controls.size());
    QCOMPARE(order, controls);
  }

  // Download follows the text of the connection box, whatever changed it.
  void EnableRule() {
    FormFixture fixture;
    fixture.connections = {"COM1", "CV01"};
    TForm1& form = fixture.MakeForm();
    form.Timer1Timer();
    // With no saved connection the tick fills the list but selects nothing, so a filled list is
    // not enough to enable Download.
    QCOMPARE(form.ComboBox1->currentIndex(), -1);
    QVERIFY(!form.Button15->isEnabled());
    // No tick runs from here on, so the button has to follow the box's own change.
    form.ComboBox1->setCurrentIndex(1);  // as the user's pick does
    QVERIFY(form.Button15->isEnabled());
    form.ComboBox1->setCurrentIndex(-1);
    QVERIFY(!form.Button15->isEnabled());
  }

  void BrowseConfirmAndCancel() {
    FormFixture fixture;
    FormDeps deps = fixture.Deps();
    // Empty stands for a cancelled dialog. The callback holds it by reference, so the value set
    // later answers the second click on the same form.
    std::optional<QString> answer;
    QStringList filters;
    QString selected_filter;
    QFileDialog::FileMode mode{};
    // Takes the place of running the file dialog: it receives the dialog already set up, notes its
    // filters and mode, and returns at once.
    deps.choose_file = [&](QFileDialog& dialog) {
      filters = dialog.nameFilters();
      selected_filter = dialog.selectedNameFilter();
      mode = dialog.fileMode();
      return answer;
    };
    TForm1 form(std::move(deps));
    form.ComboBox4->addItem(QStringLiteral("/old/a.bin"));
    // This text is not in the list, so a cancel that fell back to the list's entry would show.
    form.ComboBox4->setEditText(QStringLiteral("typed.bin"));

    form.Button14Click();  // cancelled
    QCOMPARE(form.ComboBox4->currentText(), QStringLiteral("typed.bin"));
    QCOMPARE(filters,
             QStringList({QStringLiteral("*.bin"), QStringLiteral("scripts (*.run *.dat)")}));
    QCOMPARE(selected_filter, QStringLiteral("*.bin"));
    QCOMPARE(mode, QFileDialog::ExistingFile);

    answer = QStringLiteral("/images/new.bin");
    form.Button14Click();
    QCOMPARE(form.ComboBox4->currentText(), QStringLiteral("/images/new.bin"));
    QCOMPARE(form.ComboBox4->count(), 1);  // the list waits for a download
  }

  // Qt shows a range of 0..0 as a busy indicator that never stops: a stream of no pages shows
  // as an empty bar, and the bar still counts pages afterwards.
  void ProgressBarIsNeverBusy() {
    FormFixture fixture;
    TForm1& form = fixture.MakeForm();
    struct Step {
      int pages;
      int position;
      double filled;  // the part of the bar shown filled
    };
    // Three of four pages fill 3 / 4 = 0.75 of the bar. The second step of no pages comes after
    // that one, to show that an earlier range and position do not linger.
    const Step steps[] = {{0, 0, 0.0}, {4, 3, 0.75}, {0, 0, 0.0}, {2, 2, 1.0}};
    for (const Step& step : steps) {
      form.SetProgressMax(ProgressMaximum(step.pages));
      form.SetProgressPosition(step.position);
      const QProgressBar& bar = *form.ProgressBar3;
      // This check has to come before the division: a range of 0..0 would divide by zero.
      QVERIFY(bar.maximum() > bar.minimum());
      QCOMPARE(double(bar.value() - bar.minimum()) / (bar.maximum() - bar.minimum()), step.filled);
    }
  }

  void MessageBoxIsModalWithOkOnly() {
    QString title;
    QString text;
    // Starts as something other than the expected NoIcon, so that the value must have come from
    // the box.
    QMessageBox::Icon icon = QMessageBox::Warning;
    QMessageBox::StandardButtons buttons;
    bool modal = false;
    // ShowMessageBox returns when the box is closed, so the look at it is queued beforehand and
    // runs in the box's own event loop. The properties are copied out there, and the click on Ok
    // at the end lets the call return.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box != nullptr);
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      buttons = box->standardButtons();
      modal = box->isModal();
      box->button(QMessageBox::Ok)->click();
    });
    ShowMessageBox(nullptr, "Unable to connect", "Error");
    QCOMPARE(title, QStringLiteral("Error"));
    QCOMPARE(text, QStringLiteral("Unable to connect"));
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(modal);
  }

  void DroppedFileSetsTheText() {
    FormFixture fixture;
    TForm1& form = fixture.MakeForm();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QString file = fixture.dir.filePath(QStringLiteral("dropped.bin"));
    QFile(file).open(QIODevice::WriteOnly);
    struct Drop {
      QUrl url;
      bool taken;
    };
    const Drop drops[] = {
        {QUrl::fromLocalFile(fixture.dir.path()), false},  // a directory
        {QUrl(QStringLiteral("https://example.org/a.bin")), false},
        {QUrl::fromLocalFile(file), true},
    };
    for (const Drop& drop : drops) {
      // Set afresh for each drop, so that a refused one is seen to leave the text alone.
      form.ComboBox4->setEditText(QStringLiteral("before"));
      // The events keep a pointer to this object, so it has to outlive both of them.
      QMimeData mime;
      mime.setUrls({drop.url});
      // The drop goes where the drag entered and was taken.
      QDragEnterEvent enter(QPoint(150, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      // sendEvent delivers before it returns, so the form's decision can be read on the next line.
      QCoreApplication::sendEvent(&form, &enter);
      QCOMPARE(enter.isAccepted(), drop.taken);
      QDropEvent event(QPointF(150, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(&form, &event);
      QCOMPARE(form.ComboBox4->currentText(),
               drop.taken ? QDir::toNativeSeparators(file) : QStringLiteral("before"));
    }
  }
};

}  // namespace tilmo::test

// Supplies the QApplication that widgets need and runs the private slots. These are found through
// the class's meta-object, whose .moc is included after the class because the class is declared in
// this source file.
QTEST_MAIN(tilmo::test::FormLayoutTest)
#include "form_layout_test.moc"
