// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/qt/form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "app/connection_refresh.h"
#include "app/dialog_layout.h"
#include "app/window_place.h"
#include "app/window_settings.h"

namespace tilmo {

namespace {

constexpr Qt::WindowFlags kDialogBorder = Qt::Dialog | Qt::CustomizeWindowHint |
                                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                          Qt::MSWindowsFixedSizeDialogHint;
constexpr int kDesignedPointSize = 8;

constexpr char kSettingsNotWritten[] = "The settings could not be written to ";

// The file name the browser starts with, and its one filter.
const char* const kStartPattern = "*.bin";
const char* const kScriptsFilter = "scripts (*.run *.dat)";

QString FromText(const std::string& text) {
  return QString::fromLocal8Bit(text);
}
std::string ToText(const QString& text) {
  return text.toLocal8Bit().toStdString();
}

std::optional<QString> RunFileDialog(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front();
}

// A dropped local file that exists, under its full name.
std::optional<QString> DroppedFile(const QMimeData* mime) {
  if (mime == nullptr || !mime->hasUrls()) return std::nullopt;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) {
      return QDir::toNativeSeparators(QFileInfo(url.toLocalFile()).absoluteFilePath());
    }
  }
  return std::nullopt;
}

ScreenRect ToScreenRect(const QRect& rect) {
  return {rect.x(), rect.y(), rect.width(), rect.height()};
}

void Place(QWidget& control, const ControlRect& place) {
  control.setGeometry(place.left, place.top, place.width, place.height);
}

std::vector<ScreenRect> AvailableScreenAreas() {
  std::vector<ScreenRect> areas;
  for (const QScreen* screen : QGuiApplication::screens()) {
    areas.push_back(ToScreenRect(screen->availableGeometry()));
  }
  return areas;
}

// ComboBox1 as the refresh sees it: nothing here raises its change signal, and the list
// never selects an item on its own, as a plain drop-down list does not.
class ComboConnectionBox final : public ConnectionBox {
 public:
  explicit ComboConnectionBox(QComboBox& box) : box_(box), blocker_(&box) {}

  int Count() const override { return box_.count(); }
  std::string Item(int index) const override { return ToText(box_.itemText(index)); }
  void Delete(int index) override {
    const bool selected = box_.currentIndex() == index;
    box_.removeItem(index);
    // The box would move the selection to a neighbour; a vanished connection leaves none.
    if (selected) box_.setCurrentIndex(-1);
  }
  void Append(const std::string& name) override {
    const int selected = box_.currentIndex();
    box_.addItem(FromText(name));
    // The first item of an empty box would become selected by itself.
    if (box_.currentIndex() != selected) box_.setCurrentIndex(selected);
  }
  void SetSelectedIndex(int index) override { box_.setCurrentIndex(index); }

 private:
  QComboBox& box_;
  QSignalBlocker blocker_;
};

}  // namespace

TForm1::TForm1(FormDeps deps)
    : QWidget(nullptr, kDialogBorder), DialogForm(deps.download), deps_(std::move(deps)) {
  if (!deps_.list_connections) deps_.list_connections = &TIOObject::ListConnections;
  if (!deps_.choose_file) deps_.choose_file = &RunFileDialog;
  BuildControls();
  FormCreate();
  Timer1->start();
}

TForm1::~TForm1() = default;

void TForm1::BuildControls() {
  setWindowTitle(QStringLiteral("Download"));
  setBackgroundRole(QPalette::Button);
  // The platform's dialog font at the designed size, so the texts fit the designed places.
  QFont dialog_font = QApplication::font();
  dialog_font.setPointSize(kDesignedPointSize);
  // Where the platform's font is wider than the designed one, its condensed cut (if the
  // platform has one) keeps the labels in their designed places.
  if (QFontMetrics(dialog_font).horizontalAdvance(QStringLiteral("Connect to")) >
      kLabel22Place.width) {
    dialog_font.setStretch(QFont::Condensed);
  }
  setFont(dialog_font);
  setAcceptDrops(true);

  // Children belong to the dialog, which deletes them with itself.
  Button1 = new QPushButton(QStringLiteral("Close"), this);
  OpenDialog1 = new QFileDialog(this);
  ComboBox1 = new QComboBox(this);
  Timer1 = new QTimer(this);
  Label22 = new QLabel(QStringLiteral("Connect to"), this);
  Label32 = new QLabel(QStringLiteral("File"), this);
  Button14 = new QPushButton(QStringLiteral("Browse"), this);
  Button15 = new QPushButton(QStringLiteral("Download"), this);
  ComboBox4 = new QComboBox(this);
  ProgressBar3 = new QProgressBar(this);
  Label33 = new QLabel(this);

  Place(*Label22, kLabel22Place);
  Place(*ComboBox1, kComboBox1Place);
  Place(*Label32, kLabel32Place);
  Place(*ComboBox4, kComboBox4Place);
  Place(*Button14, kButton14Place);
  Place(*Button15, kButton15Place);
  for (QLabel* label : {Label22, Label32}) {
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // These two size themselves to their text; the designed size is that of the designed font,
    // so a wider font only makes them larger.
    label->resize(label->size().expandedTo(label->sizeHint()));
  }
  Label33->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

  ComboBox1->setEditable(false);
  ComboBox4->setEditable(true);
  ComboBox4->setInsertPolicy(QComboBox::NoInsert);
  // A file dropped on the text lands on the dialog, which takes its name.
  ComboBox4->lineEdit()->setAcceptDrops(false);
  Button15->setEnabled(false);
  ProgressBar3->setRange(0, 100);
  ProgressBar3->setValue(0);
  ProgressBar3->setTextVisible(false);

  OpenDialog1->setFileMode(QFileDialog::ExistingFile);
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog1->setNameFilters(
      {QString::fromLatin1(kStartPattern), QString::fromLatin1(kScriptsFilter)});

  Timer1->setInterval(kTimer1Interval);

  // The progress bar, third in the designed order, takes no focus.
  setTabOrder(ComboBox1, Button1);
  setTabOrder(Button1, Button15);
  setTabOrder(Button15, ComboBox4);
  setTabOrder(ComboBox4, Button14);

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button14, &QPushButton::clicked, this, [this] { Button14Click(); });
  connect(Button15, &QPushButton::clicked, this, [this] { Button15Click(); });
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
  connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

  SetClientSize(kClientWidth, kClientHeight);
}

void TForm1::SetClientSize(int width, int height) {
  setFixedSize(std::max(width, 1), std::max(height, 1));
  PlaceAnchoredControls();
}

void TForm1::PlaceAnchoredControls() {
  const AnchoredPlaces places = AnchoredControlPlaces(width(), height());
  Place(*Label33, places.label33);
  Place(*ProgressBar3, places.progress_bar3);
  Place(*Button1, places.button1);
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceAnchoredControls();
}

void TForm1::FormCreate() {
  Settings = std::make_unique<TFormSettings>(deps_.settings);
  // Where the platform knows the frame before the window shows (Windows), the stored outer
  // sizes are turned into client sizes with it; elsewhere the margins are zero both ways.
  winId();
  frame_margins_ = frameGeometry().size() - size();
  // The designed place is that of the frame, which exists from here on.
  move(kDesignedLeft, kDesignedTop);

  const ScreenRect frame =
      logic_.RestoreSettings(*Settings, ToScreenRect(frameGeometry()), AvailableScreenAreas());
  SetClientSize(frame.width - frame_margins_.width(), frame.height - frame_margins_.height());
  move(frame.left, frame.top);
  PortRestored = false;
}

std::optional<std::string> TForm1::FormClose() {
  if (!Settings) return std::nullopt;
  const QRect frame = frameGeometry();
  logic_.WriteSettings(*Settings, {frame.left(), frame.top(), width() + frame_margins_.width(),
                                   height() + frame_margins_.height()});
  if (!Settings->Flush()) return kSettingsNotWritten + ToText(Settings->Location());
  Settings.reset();
  return std::nullopt;
}

void TForm1::closeEvent(QCloseEvent* event) {
  event->setAccepted(logic_.CloseRequested([this] { return FormClose(); }));
}

void TForm1::Button1Click() {
  close();
}

void TForm1::Button14Click() {
  OpenDialog1->selectNameFilter(QString::fromLatin1(kStartPattern));
  if (const std::optional<QString> chosen = deps_.choose_file(*OpenDialog1)) {
    ComboBox4->setEditText(QDir::toNativeSeparators(*chosen));
  }
}

void TForm1::Button15Click() {
  if (logic_.Button15Click()) close();
}

void TForm1::Timer1Timer() {
  ComboConnectionBox box(*ComboBox1);
  logic_.Timer1Timer(box, deps_.list_connections, PortRestored, [this] {
    // Stored as UTF-8; the list holds 8-bit names.
    const std::string saved = Settings ? ReadSavedConnection(*Settings) : std::string();
    return ToText(QString::fromStdString(saved));
  });
}

void TForm1::ShowMessage(const std::string& text, const std::string& caption) {
  if (deps_.show_message) {
    deps_.show_message(text, caption);
  } else {
    ShowMessageBox(this, text, caption);
  }
}

void TForm1::SetProgressMax(int maximum) {
  ProgressBar3->setRange(0, maximum);
}
void TForm1::SetProgressPosition(int position) {
  ProgressBar3->setValue(position);
}
void TForm1::SetStatus(const std::string& text) {
  Label33->setText(FromText(text));
}
void TForm1::ProcessMessages() {
  QCoreApplication::processEvents();
}

void TForm1::SetControlEnabled(Control control, bool enabled) {
  ControlOf<QWidget*>(*this, control)->setEnabled(enabled);
}

std::string TForm1::ConnectionText() {
  return ToText(ComboBox1->currentText());
}
std::string TForm1::FileText() {
  return ToText(ComboBox4->currentText());
}

void TForm1::SetFileText(const std::string& text) {
  const QSignalBlocker block(ComboBox4);
  ComboBox4->setEditText(FromText(text));
}

std::vector<std::string> TForm1::RecentFiles() {
  std::vector<std::string> files;
  for (int i = 0; i < ComboBox4->count(); ++i) files.push_back(ToText(ComboBox4->itemText(i)));
  return files;
}

void TForm1::SetRecentFiles(const std::vector<std::string>& files) {
  const QSignalBlocker block(ComboBox4);
  ComboBox4->clear();
  for (const std::string& file : files) ComboBox4->addItem(FromText(file));
  // The box would select its first item, and put its name into the text.
  ComboBox4->setCurrentIndex(-1);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (ComboBox4->isEnabled() && DroppedFile(event->mimeData())) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  if (!ComboBox4->isEnabled()) return;
  if (const std::optional<QString> file = DroppedFile(event->mimeData())) {
    ComboBox4->setEditText(*file);
    event->acceptProposedAction();
  }
}

}  // namespace tilmo
