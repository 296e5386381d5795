// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/standard_streams.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <array>
#include <cstdio>

#include "platform/win32/virtual_terminal_output.h"

namespace tilmo::platform {

void OpenMissingStandardStreams() {
  struct Stream {
    FILE* file;
    const char* mode;
  };
  const std::array streams{Stream{stdin, "r"}, Stream{stdout, "w"}, Stream{stderr, "w"}};
  for (const Stream& stream : streams) {
    const int fd = _fileno(stream.file);
    if (fd >= 0 && _get_osfhandle(fd) != -1 && _get_osfhandle(fd) != -2) continue;
    // Nothing behind it: the null device, so that messages written to it go nowhere.
    std::freopen("NUL", stream.mode, stream.file);
  }
  // Bytes as they are: no line feed turned into a carriage return and line feed.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // Unbuffered, the C library hands a console one character at a time, and a redrawn bar line
  // costs a round trip per character. Buffered, each insertion into std::cerr (which flushes
  // after every one) reaches the console whole.
  std::setvbuf(stderr, nullptr, _IOFBF, BUFSIZ);
}

// Windows raises no signal for a reader that went away; the write fails instead.
void IgnoreBrokenPipes() {}

// A console, not the null device (which the C library also counts as a character device),
// and one that takes the bar's escape sequences: asked first, it switches the console into
// that mode until the program ends. A console that refuses the mode gets plain lines.
bool StandardErrorIsTerminal() {
  static const VirtualTerminalOutput output(::GetStdHandle(STD_ERROR_HANDLE));
  return output.Active();
}

bool StandardInputIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

}  // namespace tilmo::platform
