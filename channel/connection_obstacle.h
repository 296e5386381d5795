// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <system_error>

namespace tilmo {

// Why the emulator directory was not trusted, by the first rule it broke.
enum class DirFault {
  None,
  Missing,        // nothing of that name
  SymbolicLink,   // a link, wherever it leads
  NotADirectory,  // a file or anything else
  OtherOwner,     // owned by another user
  SharedRights,   // group or others have rights on it
};

// What stood between the user and a connection that did not open: as a failed open met it
// (OpenResult), or as a second look at the name finds it (FindObstacle).
struct ConnectionObstacle {
  enum class What {
    Unknown,        // nothing found that would explain it; `error` holds the system's word, if any
    NoRights,       // the user lacks rights on the device `where`; `error` says which
    DeviceMissing,  // no device at `where`
    NotADevice,     // `where` exists but is no serial device
    Held,           // another program holds the device `where`; `holder` names it when known
    PipeMissing,    // no pipe of that name in the emulator directory `where`
    DirIgnored,     // the emulator directory `where` is not private; `dir_fault` says why
    NotASocket,     // the pipe's entry in `where` is no socket of the directory
    NoAnswer,       // the pipe is there but took no connection
  };
  What what = What::Unknown;
  std::string where;
  std::error_code error = {};
  std::string holder = {};      // "minicom (pid 1234)"
  std::string suggestion = {};  // the device a bare pipe name may have meant: /dev/ttyUSB0
  DirFault dir_fault = DirFault::None;
  unsigned owner = 0;  // the directory's owner and rights, for OtherOwner and SharedRights
  unsigned mode = 0;
};

}  // namespace tilmo
