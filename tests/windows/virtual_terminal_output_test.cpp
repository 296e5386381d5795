// SPDX-License-Identifier: GPL-2.0-or-later
// The console takes the progress bar's escape sequences while the client runs and gets its own
// mode back after; whatever is no console is left alone, and the client writes plain lines.
#include "platform/win32/virtual_terminal_output.h"

#include <gtest/gtest.h>

namespace tilmo::platform {
namespace {

// Closes a handle when it goes.
struct OwnedHandle {
  HANDLE handle;
  ~OwnedHandle() {
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr) ::CloseHandle(handle);
  }
};

TEST(VirtualTerminalOutput, WhatIsNoConsoleIsLeftAlone) {
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
  const OwnedHandle reader{read_end}, writer{write_end};
  const OwnedHandle null_device{
      ::CreateFileA("NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)};
  ASSERT_NE(null_device.handle, INVALID_HANDLE_VALUE);
  for (HANDLE handle : {write_end, null_device.handle, INVALID_HANDLE_VALUE}) {
    {
      const VirtualTerminalOutput output(handle);
      EXPECT_FALSE(output.Active());
    }
    DWORD mode = 0;
    EXPECT_FALSE(::GetConsoleMode(handle, &mode));
  }
  // The pipe still carries what is written to it.
  DWORD written = 0, read = 0;
  char byte = 0;
  ASSERT_TRUE(::WriteFile(write_end, "x", 1, &written, nullptr));
  ASSERT_TRUE(::ReadFile(read_end, &byte, 1, &read, nullptr));
  EXPECT_EQ(byte, 'x');
}

// Needs a console: run by console_mode.sh on a pseudo-terminal, which Wine shows as one.
TEST(VirtualTerminalOutput, TheConsoleTakesEscapesWhileItLivesAndGetsItsModeBackAfter) {
  const OwnedHandle console{::CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr)};
  DWORD original = 0;
  if (console.handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(console.handle, &original)) {
    GTEST_SKIP() << "no console";
  }
  const DWORD plain = original & ~static_cast<DWORD>(ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  ASSERT_TRUE(::SetConsoleMode(console.handle, plain));
  DWORD mode = 0;
  {
    const VirtualTerminalOutput output(console.handle);
    EXPECT_TRUE(output.Active());
    ASSERT_TRUE(::GetConsoleMode(console.handle, &mode));
    EXPECT_EQ(mode, plain | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
  ASSERT_TRUE(::GetConsoleMode(console.handle, &mode));
  EXPECT_EQ(mode, plain);

  // A console already in the mode keeps it after.
  ASSERT_TRUE(::SetConsoleMode(console.handle, plain | ENABLE_VIRTUAL_TERMINAL_PROCESSING));
  {
    const VirtualTerminalOutput output(console.handle);
    EXPECT_TRUE(output.Active());
  }
  ASSERT_TRUE(::GetConsoleMode(console.handle, &mode));
  EXPECT_EQ(mode, plain | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  ::SetConsoleMode(console.handle, original);
}

}  // namespace
}  // namespace tilmo::platform
