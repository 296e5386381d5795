// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/win32/form1.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <exception>

#include "app/dialog_layout.h"
#include "app/win32/combo_connection_box.h"
#include "app/win32/combo_drawing.h"
#include "app/win32/control_text.h"
#include "app/win32/dialog_ids.h"
#include "app/win32/label_fit.h"
#include "app/win32/open_dialog.h"
#include "app/win32/read_until_error.h"
#include "app/window_place.h"
#include "app/window_settings.h"
#include "frontend/load_file.h"

namespace tilmo {

namespace {

// How far the connection and file lists drop down below their boxes.
constexpr int kDropDownHeight = 200;

// A RECT's right and bottom edges lie just outside it, so plain differences give the size: left
// 100, top 50, right 740, bottom 530 becomes 640 wide and 480 high.
ScreenRect ToScreenRect(const RECT& rect) {
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

RECT ToRect(const ControlRect& place) {
  return {place.left, place.top, place.left + place.width, place.top + place.height};
}

void Place(HWND control, const ControlRect& place, BOOL repaint) {
  ::MoveWindow(control, place.left, place.top, place.width, place.height, repaint);
}

// Called once per monitor while AvailableScreenAreas waits in EnumDisplayMonitors, so the pointer
// to its local vector stays valid. The work area leaves out the taskbar, and a monitor that gives
// no information is skipped.
BOOL CALLBACK AddWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM areas) {
  MONITORINFO info{};
  // GetMonitorInfoA fails unless the size is filled in first.
  info.cbSize = sizeof info;
  if (::GetMonitorInfoA(monitor, &info)) {
    reinterpret_cast<std::vector<ScreenRect>*>(areas)->push_back(ToScreenRect(info.rcWork));
  }
  return TRUE;
}

// The list can be empty; PlaceFrame answers that with the designed frame.
std::vector<ScreenRect> AvailableScreenAreas() {
  std::vector<ScreenRect> areas;
  ::EnumDisplayMonitors(nullptr, nullptr, &AddWorkArea, reinterpret_cast<LPARAM>(&areas));
  return areas;
}

RECT WindowRect(HWND window) {
  RECT rect{};
  ::GetWindowRect(window, &rect);
  return rect;
}

// A combo box at its place, the place's height that of its closed box. The selection field's
// height sets the box's; the borders around it differ between the system's versions (and what
// the box reports as the field's height with them), so the field is set anew until the box has
// its height.
void PlaceCombo(HWND combo, const ControlRect& place) {
  ::MoveWindow(combo, place.left, place.top, place.width, place.height + kDropDownHeight, FALSE);
  int field = kComboFieldHeight;
  // The tries are limited so that a box whose height does not follow its field cannot hold up the
  // dialog. With a place 21 high and a box that measures 23, off is -2 and the next try asks for a
  // field two pixels lower.
  for (int attempt = 0; attempt < 3; ++attempt) {
    ::SendMessageA(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
    const RECT closed = WindowRect(combo);
    const int off = place.height - static_cast<int>(closed.bottom - closed.top);
    if (off == 0) return;
    field += off;
  }
}

}  // namespace

// The base is initialized before deps_, so deps.download is read before deps is moved from. If the
// dialog cannot be created, handle_ stays null, and WinMain checks for that through Handle().
TForm1::TForm1(HINSTANCE instance, FormDeps deps)
    : DialogForm(deps.download), deps_(std::move(deps)) {
  // Empty functions get their defaults before the dialog exists, since calling an empty
  // std::function throws.
  if (!deps_.list_connections) deps_.list_connections = &TIOObject::ListConnections;
  if (!deps_.choose_file) deps_.choose_file = &RunOpenDialog1;
  // WM_INITDIALOG builds the controls and runs FormCreate before this returns.
  ::CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_FORM1), nullptr, &TForm1::DialogProc,
                       reinterpret_cast<LPARAM>(this));
}

// WM_DESTROY clears handle_, so a window that is already gone is not destroyed again. Otherwise
// DestroyWindow sends WM_DESTROY from here, while the members are still alive.
TForm1::~TForm1() {
  if (handle_ != nullptr) ::DestroyWindow(handle_);
}

// The form's pointer arrives as the parameter of WM_INITDIALOG and is kept in DWLP_USER, where
// later messages find it. Messages that come earlier find null there and are left to the system;
// the two drawing messages need no form at all.
INT_PTR CALLBACK TForm1::DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The lists measure their items while the dialog creates them, before WM_INITDIALOG.
  if (message == WM_MEASUREITEM) {
    auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
    if (item.CtlType != ODT_COMBOBOX) return FALSE;
    MeasureComboItem(item);
    return TRUE;
  }
  if (message == WM_DRAWITEM) {
    const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
    if (item.CtlType != ODT_COMBOBOX) return FALSE;
    DrawComboItem(item);
    return TRUE;
  }
  if (message == WM_INITDIALOG) {
    // The pointer is stored before OnInitDialog runs, because sizing the window in there sends
    // WM_SIZE back into this procedure, which has to find the form.
    auto* form = reinterpret_cast<TForm1*>(lparam);
    ::SetWindowLongPtrA(window, DWLP_USER, lparam);
    form->OnInitDialog(window);
    return TRUE;  // the first control of the tab order takes the focus
  }
  auto* form = reinterpret_cast<TForm1*>(::GetWindowLongPtrA(window, DWLP_USER));
  if (form == nullptr) return FALSE;
  // No exception may cross the system's call back into its own code.
  try {
    return form->HandleMessage(message, wparam, lparam) ? TRUE : FALSE;
  } catch (const std::exception& error) {
    // The message counts as handled after the report, so the system does not add its default
    // action.
    form->logic_.ReportError(error);
    return TRUE;
  }
}

void TForm1::OnInitDialog(HWND window) {
  // Set first, because BuildControls and FormCreate reach the window through it.
  handle_ = window;
  // WM_INITDIALOG is answered outside DialogProc's own try block, so errors are caught here. The
  // dialog stays up after one, and the timer starts either way.
  try {
    BuildControls();
    FormCreate();
  } catch (const std::exception& error) {
    logic_.ReportError(error);
  }
  ::SetTimer(handle_, IDT_TIMER1, kTimer1Interval, nullptr);
}

// Returning false leaves a message to the dialog's default handling.
bool TForm1::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wparam), HIWORD(wparam));
      return true;
    case WM_TIMER:
      if (wparam == IDT_TIMER1) Timer1Timer();
      return true;
    case WM_SIZE:
      PlaceAnchoredControls();
      return true;
    case WM_DROPFILES:
      OnDropFiles(reinterpret_cast<HDROP>(wparam));
      return true;
    case WM_CLOSE:
      OnClose();
      return true;
    case WM_DESTROY:
      ::KillTimer(handle_, IDT_TIMER1);
      // Cleared only after KillTimer has used it. From here on a null handle tells the message
      // loops, Button15Click and the destructor that the window is gone.
      handle_ = nullptr;
      ::PostQuitMessage(0);
      return true;
    default:
      static_cast<void>(lparam);
      return false;
  }
}

void TForm1::OnCommand(int id, int code) {
  switch (id) {
    case IDC_BUTTON1:
      if (code == BN_CLICKED) Button1Click();
      break;
    case IDC_BUTTON14:
      if (code == BN_CLICKED) Button14Click();
      break;
    case IDC_BUTTON15:
      if (code == BN_CLICKED) Button15Click();
      break;
    case IDC_COMBOBOX1:
      // A change of the selection, and a click on an item of the list, changed or not.
      if (code == CBN_SELCHANGE || code == CBN_SELENDOK) ComboBox1Change();
      break;
    default:
      // Enter and Escape ask for IDOK and IDCANCEL, which this dialog does not have.
      break;
  }
}

// Runs before FormCreate, which needs the handles and a sized window. The order inside matters
// too: handles first, then the frame margins, then SetClientSize, which adds those margins.
void TForm1::BuildControls() {
  Button1 = ::GetDlgItem(handle_, IDC_BUTTON1);
  ComboBox1 = ::GetDlgItem(handle_, IDC_COMBOBOX1);
  Label22 = ::GetDlgItem(handle_, IDC_LABEL22);
  Label32 = ::GetDlgItem(handle_, IDC_LABEL32);
  Button14 = ::GetDlgItem(handle_, IDC_BUTTON14);
  Button15 = ::GetDlgItem(handle_, IDC_BUTTON15);
  ComboBox4 = ::GetDlgItem(handle_, IDC_COMBOBOX4);
  ProgressBar3 = ::GetDlgItem(handle_, IDC_PROGRESSBAR3);
  Label33 = ::GetDlgItem(handle_, IDC_LABEL33);

  // The resource's dialog units depend on the font; the designed pixels are set here.
  PlaceLabelWhole(Label22, ToRect(kLabel22Place));
  PlaceCombo(ComboBox1, kComboBox1Place);
  PlaceLabelWhole(Label32, ToRect(kLabel32Place));
  PlaceCombo(ComboBox4, kComboBox4Place);
  Place(Button14, kButton14Place, FALSE);
  Place(Button15, kButton15Place, FALSE);
  ::SendMessageA(ProgressBar3, PBM_SETRANGE32, 0, 100);
  ::SendMessageA(ProgressBar3, PBM_SETPOS, 0, 0);

  // The client rectangle starts at 0,0, so its right and bottom are its size. A window of 646 by
  // 509 around a client area of 640 by 480 gives margins of 6 and 29.
  const RECT window = WindowRect(handle_);
  RECT client{};
  ::GetClientRect(handle_, &client);
  frame_margins_ = {(window.right - window.left) - client.right,
                    (window.bottom - window.top) - client.bottom};
  SetClientSize(kClientWidth, kClientHeight);
}

// Takes the size of the client area and adds the frame to it; a size below 1 counts as 1. The
// controls are placed explicitly because WM_SIZE comes only when the size really changes.
void TForm1::SetClientSize(int width, int height) {
  ::SetWindowPos(handle_, nullptr, 0, 0, std::max(width, 1) + frame_margins_.cx,
                 std::max(height, 1) + frame_margins_.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  PlaceAnchoredControls();
}

void TForm1::PlaceAnchoredControls() {
  // WM_SIZE may arrive before BuildControls has fetched the handles.
  if (Button1 == nullptr) return;
  RECT client{};
  ::GetClientRect(handle_, &client);
  const AnchoredPlaces places =
      AnchoredControlPlaces(static_cast<int>(client.right), static_cast<int>(client.bottom));
  Place(Label33, places.label33, TRUE);
  Place(ProgressBar3, places.progress_bar3, TRUE);
  Place(Button1, places.button1, TRUE);
}

// The window first goes to its designed position, so that the frame measured there can serve
// RestoreSettings as the designed one. An exception from here is reported by OnInitDialog.
void TForm1::FormCreate() {
  PortRestored = false;
  ::SetWindowPos(handle_, nullptr, kDesignedLeft, kDesignedTop, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  const RECT designed = WindowRect(handle_);
  // If the key cannot be opened, the constructor throws and Settings stays empty: the window keeps
  // its designed place, and FormClose later writes nothing.
  Settings = std::make_unique<RegistrySettings>(deps_.settings_key);

  ReadUntilError store(*Settings);
  const ScreenRect frame =
      logic_.RestoreSettings(store, ToScreenRect(designed), AvailableScreenAreas());
  ::SetWindowPos(handle_, nullptr, frame.left, frame.top, frame.width, frame.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  PlaceAnchoredControls();
  // Thrown only now, with the frame and controls in place, so a value that cannot be read does not
  // cost the user the ones read before it. Settings stays open for the close to save.
  if (store.Error()) throw *store.Error();
}

// The frame is the outer rectangle, the same kind that FormCreate sets. After a RegistryError the
// store stays open, so another close can try again; values written before the failure stay
// written.
std::optional<std::string> TForm1::FormClose() {
  if (!Settings) return std::nullopt;
  const RECT frame = WindowRect(handle_);
  try {
    logic_.WriteSettings(
        *Settings, {frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top});
  } catch (const RegistryError& error) {
    return error.what();
  }
  Settings.reset();
  return std::nullopt;
}

// The window goes only when CloseRequested returns true. FormClose is handed over as a callback,
// whose text is the reason a save failed.
void TForm1::OnClose() {
  if (logic_.CloseRequested([this] { return FormClose(); })) ::DestroyWindow(handle_);
}

// Goes through WM_CLOSE so that the button and the close box share OnClose. The window may be gone
// when the call returns.
void TForm1::Button1Click() {
  ::SendMessageA(handle_, WM_CLOSE, 0, 0);
}

void TForm1::Button14Click() {
  if (const std::optional<std::string> chosen = deps_.choose_file(handle_)) SetFileText(*chosen);
}

void TForm1::Button15Click() {
  const bool close_now = logic_.Button15Click();
  // Messages dispatched during the call, as ProcessMessages does, can destroy the window; nothing
  // below may then touch it.
  if (handle_ == nullptr) return;
  if (close_now) {
    ::DestroyWindow(handle_);
    return;
  }
  // The pressed button was disabled with the focus on it; the keyboard gets it back.
  if (::GetFocus() == nullptr && ::IsWindowEnabled(Button15)) {
    ::SendMessageA(handle_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Button15), TRUE);
  }
}

// The saved connection is read through a callback, which gives an empty text when the store was
// never opened or is already released.
void TForm1::Timer1Timer() {
  ComboConnectionBox box(ComboBox1);
  logic_.Timer1Timer(box, deps_.list_connections, PortRestored,
                     [this] { return Settings ? ReadSavedConnection(*Settings) : std::string(); });
}

// Takes the first dropped file that exists and ignores the rest. While ComboBox4 is disabled,
// nothing is taken.
void TForm1::OnDropFiles(HDROP drop) {
  const UINT count = ::DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count && ::IsWindowEnabled(ComboBox4); ++i) {
    // The length asked for leaves out the terminator, so one more character is reserved and then
    // cut off again: "a.bin" gives 5, a buffer of 6 and a final size of 5.
    std::string name(::DragQueryFileA(drop, i, nullptr, 0) + 1, '\0');
    name.resize(::DragQueryFileA(drop, i, name.data(), static_cast<UINT>(name.size())));
    if (!FileExists(name)) continue;
    std::string full(MAX_PATH, '\0');
    DWORD length =
        ::GetFullPathNameA(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // When the buffer is too small, the returned length includes the terminator; when it fits, it
    // does not. A path of 300 characters first returns 301, then 300 from the enlarged buffer.
    if (length >= full.size()) {
      full.resize(length);
      length = ::GetFullPathNameA(name.c_str(), length, full.data(), nullptr);
    }
    full.resize(length);
    // A length of zero means the call failed; the name is then used as it was dropped.
    SetFileText(length > 0 ? full : name);
    break;
  }
  ::DragFinish(drop);
}

void TForm1::SetFileText(const std::string& text) {
  ::SetWindowTextA(ComboBox4, text.c_str());
}

void TForm1::ShowMessage(const std::string& text, const std::string& caption) {
  ::MessageBoxA(handle_, text.c_str(), caption.c_str(), MB_OK);
}

void TForm1::SetProgressMax(int maximum) {
  ::SendMessageA(ProgressBar3, PBM_SETRANGE32, 0, maximum);
}

void TForm1::SetProgressPosition(int position) {
  ::SendMessageA(ProgressBar3, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void TForm1::SetStatus(const std::string& text) {
  ::SetWindowTextA(Label33, text.c_str());
}

// Empties the queue without waiting, so the window keeps responding while a long operation holds
// this thread.
void TForm1::ProcessMessages() {
  MSG message;
  while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    // PeekMessageA has taken WM_QUIT off the queue. It is posted again with its exit code, and the
    // loop ends at once, or it would keep fetching the same message.
    if (message.message == WM_QUIT) {
      // The main loop must still see it.
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    // The handle is read anew for each message, since the one before may have destroyed the
    // window. IsDialogMessageA handles keys such as Tab and dispatches what it takes itself.
    if (handle_ == nullptr || !::IsDialogMessageA(handle_, &message)) {
      ::TranslateMessage(&message);
      ::DispatchMessageA(&message);
    }
  }
}

void TForm1::SetControlEnabled(Control control, bool enabled) {
  ::EnableWindow(ControlOf<HWND>(*this, control), enabled ? TRUE : FALSE);
}

std::string TForm1::ConnectionText() {
  return WindowText(ComboBox1);
}

std::string TForm1::FileText() {
  return WindowText(ComboBox4);
}

std::vector<std::string> TForm1::RecentFiles() {
  return ComboItems(ComboBox4);
}

// CB_RESETCONTENT also clears the edit field of the combo box, so a caller that still needs the
// file's name must read it first and set it again.
void TForm1::SetRecentFiles(const std::vector<std::string>& files) {
  ::SendMessageA(ComboBox4, CB_RESETCONTENT, 0, 0);
  for (const std::string& file : files) {
    ::SendMessageA(ComboBox4, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(file.c_str()));
  }
}

}  // namespace tilmo
