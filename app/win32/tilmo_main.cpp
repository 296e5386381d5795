// SPDX-License-Identifier: GPL-2.0-or-later
#include <windows.h>

#include <commctrl.h>

#include "app/win32/form1.h"
#include "channel/clock.h"

// Sets up the common controls, creates the main window and runs its messages until WM_QUIT, whose
// code becomes the exit code. The controls come first because the dialog contains a progress bar,
// whose class must be registered.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  // The counter's frequency is fixed before any window exists.
  static_cast<void>(tilmo::PerfFrequency);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);

  tilmo::TForm1 form(instance);
  if (form.Handle() == nullptr) return 1;
  ::ShowWindow(form.Handle(), show);

  MSG message;
  while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
    // The handle turns null once the window is destroyed.
    if (form.Handle() == nullptr || !::IsDialogMessageA(form.Handle(), &message)) {
      ::TranslateMessage(&message);
      ::DispatchMessageA(&message);
    }
  }
  return static_cast<int>(message.wParam);
}
