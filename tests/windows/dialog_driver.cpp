// SPDX-License-Identifier: GPL-2.0-or-later
// Drives the "Download" dialog of tilmo.exe from outside, as a user would, with window messages
// only: finds the window, reports what it shows, picks a connection, types a file name, presses
// buttons and reads the message boxes it raises.
//   dialog_driver.exe [--desktop NAME] COMMAND [ARGS] [COMMAND [ARGS]]...
// The commands run in order; each reports on standard output, one line per fact, texts in
// double quotes. The first one that fails says why on standard error and ends with status 1.
// --desktop NAME joins the virtual desktop NAME first, waiting up to a minute for it.
//   find MS                 waits up to MS ms for the window captioned "Download"
//   layout                  the window's place and size, its client size and frame, then each
//                           control in the dialog's own order (its tab order): name, class,
//                           left top width height in client pixels, state, text
//   progress                the progress bar's range and position
//   items NAME              the entries of a combo box and its selected index
//   wait-item NAME TEXT MS  waits up to MS ms for an entry TEXT in a combo box
//   select NAME TEXT        selects the entry TEXT, telling the dialog as the user's pick does
//   set-text NAME TEXT      puts TEXT into a control
//   text NAME               a control's text
//   click NAME              presses a button; returns at once (a download holds the dialog)
//   wait-outcome MS         waits up to MS ms for a download to end: the message box it raised
//                           (read, then closed with OK) or the status line once the dialog is
//                           usable again
//   wait-closed MS          waits up to MS ms for the window to be gone
//   show                    has the window painted whole, frame and controls
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/win32/dialog_ids.h"

namespace {

struct Control {
  const char* name;
  int id;
};

constexpr Control kControls[] = {
    {"ComboBox1", IDC_COMBOBOX1},       {"Label22", IDC_LABEL22},   {"Label32", IDC_LABEL32},
    {"ComboBox4", IDC_COMBOBOX4},       {"Button14", IDC_BUTTON14}, {"Button15", IDC_BUTTON15},
    {"ProgressBar3", IDC_PROGRESSBAR3}, {"Label33", IDC_LABEL33},   {"Button1", IDC_BUTTON1},
};

// The longest a dialog that is not downloading may take to answer one message.
constexpr UINT kAnswerMs = 5000;
// The longest the virtual desktop may take to come up.
constexpr long kDesktopMs = 60000;
// How often the waits look again.
constexpr DWORD kPollMs = 20;

[[noreturn]] void Fail(const std::string& why) {
  throw std::runtime_error(why);
}

int IdOf(const std::string& name) {
  for (const Control& control : kControls) {
    if (name == control.name) return control.id;
  }
  Fail("no control named " + name);
}

std::string NameOf(int id) {
  for (const Control& control : kControls) {
    if (id == control.id) return control.name;
  }
  return "id" + std::to_string(id);
}

// Sends a message and waits a bounded time for the answer. Messages that carry text go as the
// wide ones: the system converts only those between processes.
LRESULT Send(HWND window, UINT message, WPARAM wparam, LPARAM lparam, bool wide) {
  DWORD_PTR answer = 0;
  const LRESULT sent = wide ? ::SendMessageTimeoutW(window, message, wparam, lparam,
                                                    SMTO_ABORTIFHUNG, kAnswerMs, &answer)
                            : ::SendMessageTimeoutA(window, message, wparam, lparam,
                                                    SMTO_ABORTIFHUNG, kAnswerMs, &answer);
  if (sent == 0) {
    Fail("the dialog did not answer message " + std::to_string(message) + " within " +
         std::to_string(kAnswerMs) + " ms");
  }
  return static_cast<LRESULT>(answer);
}

LRESULT Ask(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return Send(window, message, wparam, lparam, false);
}

LRESULT AskWide(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return Send(window, message, wparam, lparam, true);
}

std::string ClassOf(HWND window) {
  char name[256] = {};
  ::GetClassNameA(window, name, sizeof name);
  return name;
}

// The text a window keeps as its caption: read without a message, so it answers during a
// download too. Statics, buttons and top-level windows keep their text there.
std::string CaptionOf(HWND window) {
  char text[1024] = {};
  ::GetWindowTextA(window, text, sizeof text);
  return text;
}

// Texts cross to the dialog's process as UTF-16; the driver speaks the ANSI code page like the
// dialog.
std::wstring Wide(const std::string& text) {
  std::wstring wide(text.size() + 1, L'\0');
  const int n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                      wide.data(), static_cast<int>(wide.size()));
  wide.resize(static_cast<size_t>(n));
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  std::string text(wide.size() * 2 + 1, '\0');
  const int n = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                      text.data(), static_cast<int>(text.size()), nullptr, nullptr);
  text.resize(static_cast<size_t>(n));
  return text;
}

// A control's text as the control itself tells it (combo boxes keep theirs in their edit part).
std::string TextOf(HWND window) {
  const LRESULT length = AskWide(window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const LRESULT got =
      AskWide(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(got));
  return Narrow(text);
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

long Ms(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0) Fail(std::string("not a time in ms: ") + text);
  return value;
}

// Looks again every kPollMs until `done` holds or `limit_ms` has passed.
template <typename Done>
bool WaitFor(long limit_ms, Done done) {
  const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(limit_ms);
  for (;;) {
    if (done()) return true;
    if (::GetTickCount64() >= end) return false;
    ::Sleep(kPollMs);
  }
}

HWND FindDialog() {
  HWND window = nullptr;
  while ((window = ::FindWindowExA(nullptr, window, nullptr, "Download")) != nullptr) {
    // The dialog, not some other window of that caption: it holds the Download button.
    if (::GetDlgItem(window, IDC_BUTTON15) != nullptr) return window;
  }
  return nullptr;
}

// A message box the dialog raised: a top-level dialog-class window owned by it.
struct BoxSearch {
  HWND owner;
  HWND box;
};

BOOL CALLBACK LookAtWindow(HWND window, LPARAM search_address) {
  auto* search = reinterpret_cast<BoxSearch*>(search_address);
  if (::GetWindow(window, GW_OWNER) == search->owner && ClassOf(window) == "#32770" &&
      ::IsWindowVisible(window)) {
    search->box = window;
    return FALSE;
  }
  return TRUE;
}

HWND FindBox(HWND owner) {
  BoxSearch search{owner, nullptr};
  ::EnumWindows(LookAtWindow, reinterpret_cast<LPARAM>(&search));
  return search.box;
}

RECT InClient(HWND dialog, HWND control) {
  RECT rect{};
  ::GetWindowRect(control, &rect);
  ::MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

std::string Box(const RECT& rect) {
  return std::to_string(rect.left) + " " + std::to_string(rect.top) + " " +
         std::to_string(rect.right - rect.left) + " " + std::to_string(rect.bottom - rect.top);
}

class Driver {
 public:
  void Run(std::vector<std::string> args) {
    size_t at = 0;
    auto next = [&]() -> const std::string& {
      if (at >= args.size()) Fail("missing argument after " + args.back());
      return args[at++];
    };
    while (at < args.size()) {
      const std::string command = next();
      if (command == "find") {
        Find(Ms(next().c_str()));
      } else if (command == "layout") {
        Layout();
      } else if (command == "progress") {
        Progress();
      } else if (command == "items") {
        Items(next());
      } else if (command == "wait-item") {
        const std::string name = next();
        const std::string text = next();
        WaitItem(name, text, Ms(next().c_str()));
      } else if (command == "select") {
        const std::string name = next();
        Select(name, next());
      } else if (command == "set-text") {
        const std::string name = next();
        SetText(name, next());
      } else if (command == "text") {
        const std::string name = next();
        Say("text " + name + " " + Quoted(TextOf(ControlOf(name))));
      } else if (command == "click") {
        Click(next());
      } else if (command == "wait-outcome") {
        WaitOutcome(Ms(next().c_str()));
      } else if (command == "wait-closed") {
        WaitClosed(Ms(next().c_str()));
      } else if (command == "show") {
        Show();
      } else {
        Fail("unknown command " + command);
      }
    }
  }

 private:
  HWND Dialog() const {
    if (dialog_ == nullptr) Fail("no dialog found yet (find first)");
    return dialog_;
  }

  HWND ControlOf(const std::string& name) const {
    HWND control = ::GetDlgItem(Dialog(), IdOf(name));
    if (control == nullptr) Fail("the dialog has no " + name);
    return control;
  }

  void Find(long limit_ms) {
    if (!WaitFor(limit_ms, [&] { return (dialog_ = FindDialog()) != nullptr; })) {
      Fail("no window captioned \"Download\" within " + std::to_string(limit_ms) + " ms");
    }
    // Found once visible: the dialog shows itself after its creation has run.
    if (!WaitFor(limit_ms, [&] { return ::IsWindowVisible(dialog_) != 0; })) {
      Fail("the \"Download\" window did not show within " + std::to_string(limit_ms) + " ms");
    }
    Say("found " + Quoted(CaptionOf(dialog_)) + " " + ClassOf(dialog_));
  }

  void Layout() {
    HWND dialog = Dialog();
    RECT outer{}, client{};
    ::GetWindowRect(dialog, &outer);
    ::GetClientRect(dialog, &client);
    Say("window " + Box(outer));
    Say("client " + std::to_string(client.right) + " " + std::to_string(client.bottom));
    const LONG style = ::GetWindowLongA(dialog, GWL_STYLE);
    std::string frame = "frame";
    frame += (style & WS_THICKFRAME) ? " sizable" : " fixed";
    frame += (style & WS_SYSMENU) ? " closebox" : " noclosebox";
    frame += (style & WS_MINIMIZEBOX) ? " minbox" : " nominbox";
    frame += (style & WS_MAXIMIZEBOX) ? " maxbox" : " nomaxbox";
    Say(frame);
    // Direct children in the dialog's order, which is the order Tab walks.
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
      const LONG child_style = ::GetWindowLongA(child, GWL_STYLE);
      std::string line = "control " + NameOf(::GetDlgCtrlID(child)) + " " + ClassOf(child) + " " +
                         Box(InClient(dialog, child));
      line += ::IsWindowEnabled(child) ? " enabled" : " disabled";
      line += (child_style & WS_TABSTOP) ? " tabstop" : " notabstop";
      line += " " + Quoted(TextOf(child));
      Say(line);
    }
  }

  void Progress() {
    HWND bar = ControlOf("ProgressBar3");
    const LRESULT low = Ask(bar, PBM_GETRANGE, TRUE, 0);
    const LRESULT high = Ask(bar, PBM_GETRANGE, FALSE, 0);
    const LRESULT position = Ask(bar, PBM_GETPOS, 0, 0);
    Say("progress " + std::to_string(low) + " " + std::to_string(high) + " " +
        std::to_string(position));
  }

  std::vector<std::string> EntriesOf(HWND combo) {
    std::vector<std::string> entries;
    const LRESULT count = Ask(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      const LRESULT length = AskWide(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
      if (length == CB_ERR) Fail("entry " + std::to_string(i) + " went away while read");
      std::wstring text(static_cast<size_t>(length) + 1, L'\0');
      const LRESULT got = AskWide(combo, CB_GETLBTEXT, static_cast<WPARAM>(i),
                                  reinterpret_cast<LPARAM>(text.data()));
      text.resize(got == CB_ERR ? 0 : static_cast<size_t>(got));
      entries.push_back(Narrow(text));
    }
    return entries;
  }

  void Items(const std::string& name) {
    HWND combo = ControlOf(name);
    for (const std::string& entry : EntriesOf(combo)) Say("item " + name + " " + Quoted(entry));
    Say("selected " + name + " " + std::to_string(Ask(combo, CB_GETCURSEL, 0, 0)));
  }

  void WaitItem(const std::string& name, const std::string& text, long limit_ms) {
    HWND combo = ControlOf(name);
    const bool found = WaitFor(limit_ms, [&] {
      for (const std::string& entry : EntriesOf(combo)) {
        if (entry == text) return true;
      }
      return false;
    });
    if (!found) Fail(name + " listed no " + text + " within " + std::to_string(limit_ms) + " ms");
    Say("listed " + name + " " + Quoted(text));
  }

  void Select(const std::string& name, const std::string& text) {
    HWND combo = ControlOf(name);
    const std::wstring wide = Wide(text);
    const LRESULT index = AskWide(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                  reinterpret_cast<LPARAM>(wide.c_str()));
    if (index == CB_ERR) Fail(name + " has no entry " + text);
    Ask(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // A program's CB_SETCURSEL tells nobody; the user's pick sends this to the dialog.
    Ask(Dialog(), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(combo), CBN_SELCHANGE),
        reinterpret_cast<LPARAM>(combo));
    Say("selected " + name + " " + std::to_string(index));
  }

  void SetText(const std::string& name, const std::string& text) {
    const std::wstring wide = Wide(text);
    AskWide(ControlOf(name), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    Say("set " + name + " " + Quoted(text));
  }

  void Click(const std::string& name) {
    HWND button = ControlOf(name);
    if (!::IsWindowEnabled(button)) Fail(name + " is disabled");
    // Posted: the dialog runs a download inside the click, and the driver must not wait on it.
    if (!::PostMessageA(button, BM_CLICK, 0, 0)) Fail("could not press " + name);
    Say("clicked " + name);
  }

  void WaitOutcome(long limit_ms) {
    HWND dialog = Dialog();
    HWND status = ControlOf("Label33");
    HWND close = ControlOf("Button1");
    // The command disables Close from the press to its end: first see it start, then end.
    const bool started =
        WaitFor(limit_ms, [&] { return FindBox(dialog) != nullptr || !::IsWindowEnabled(close); });
    HWND box = nullptr;
    const bool ended = started && WaitFor(limit_ms, [&] {
                         box = FindBox(dialog);
                         return box != nullptr || ::IsWindowEnabled(close);
                       });
    if (!ended) Fail("the download did not end within " + std::to_string(limit_ms) + " ms");
    if (box != nullptr) {
      // The box's text is its static control of id 0xFFFF.
      Say("box " + Quoted(CaptionOf(box)) + " " + Quoted(CaptionOf(::GetDlgItem(box, 0xFFFF))));
      ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      if (!WaitFor(limit_ms, [&] { return ::IsWindow(box) == 0; })) {
        Fail("the message box stayed open after OK");
      }
      return;
    }
    Say("status " + Quoted(CaptionOf(status)));
  }

  void Show() {
    HWND dialog = Dialog();
    ::RedrawWindow(dialog, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // Answered once the dialog has handled everything before it, the painting among it.
    Ask(dialog, WM_NULL, 0, 0);
    Say("shown");
  }

  void WaitClosed(long limit_ms) {
    HWND dialog = Dialog();
    if (!WaitFor(limit_ms, [&] { return ::IsWindow(dialog) == 0; })) {
      Fail("the dialog stayed open for " + std::to_string(limit_ms) + " ms");
    }
    Say("closed");
  }

  HWND dialog_ = nullptr;
};

// Joins the named desktop, where a program started by "explorer /desktop=NAME" shows its windows;
// waits up to `limit_ms` for that program to make it.
void JoinDesktop(const std::string& name, long limit_ms) {
  HDESK desktop = nullptr;
  WaitFor(limit_ms, [&] {
    return (desktop = ::OpenDesktopA(name.c_str(), 0, FALSE, GENERIC_ALL)) != nullptr;
  });
  if (desktop == nullptr)
    Fail("no desktop " + name + " within " + std::to_string(limit_ms) + " ms");
  if (!::SetThreadDesktop(desktop)) Fail("cannot join desktop " + name);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() >= 2 && args[0] == "--desktop") {
      JoinDesktop(args[1], kDesktopMs);
      args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) Fail("usage: dialog_driver.exe [--desktop NAME] COMMAND [ARGS]...");
    Driver().Run(args);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "dialog_driver: %s\n", error.what());
    return 1;
  }
  return 0;
}
