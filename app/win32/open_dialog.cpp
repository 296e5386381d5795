// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/win32/open_dialog.h"

#include <commdlg.h>

#include <vector>

namespace tilmo {

namespace {

// One entry, labelled scripts, listing the two patterns; pairs of texts, ended by an empty one.
constexpr char kFilter[] = "scripts\0*.run;*.dat\0";
constexpr char kStartName[] = "*.bin";
// Room for the longest path the system takes.
constexpr DWORD kNameRoom = 32768;

}  // namespace

std::optional<std::string> RunOpenDialog1(HWND owner) {
  std::vector<char> name(kNameRoom, '\0');
  std::copy(std::begin(kStartName), std::end(kStartName), name.begin());
  OPENFILENAMEA dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = kFilter;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = name.data();
  dialog.nMaxFile = kNameRoom;
  dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_ENABLESIZING;
  if (!::GetOpenFileNameA(&dialog)) return std::nullopt;
  return std::string(name.data());
}

}  // namespace tilmo
