// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

namespace tilmo {

// How a connect to an entry of the emulator directory ended.
enum class EntryConnect {
  Connected,
  Missing,     // no entry of that name
  NotASocket,  // the entry is no socket of the directory itself (a symbolic link, a file)
  Refused,     // a socket, but the connect failed; errno says why
};

// Connects the stream socket `fd` to the entry `name` of the opened directory `dir_fd` (which
// is `dir`), when that entry is itself a socket. The system's folder gives this: where it can
// hold the entry and connect through it, the socket checked is the socket reached.
EntryConnect ConnectToSocketEntry(int fd, int dir_fd, const std::string& dir,
                                  const std::string& name);

}  // namespace tilmo
