#pragma once

#include <string>
#include <system_error>
#include <vector>

#include "channel/connection_name.h"

namespace tilmo {

// One connection as the list shows it: its name, its kind, and whether the user may open it.
struct ConnectionEntry {
  std::string name;
  ConnectionKind kind = ConnectionKind::Pipe;
  // Why the user may not open it (for example permission denied on a serial device whose group
  // the user is not in); none when nothing stands in the way as far as the list can tell.
  std::error_code access;

  bool MayOpen() const { return !access; }
  friend bool operator==(const ConnectionEntry&, const ConnectionEntry&) = default;
};

// Appends the serial ports that the system knows (not clearing the list first) and, when
// asked, sorts the whole list once as text without regard to letter case.
void ListComPorts(std::vector<std::string>& list, bool sort);

// The connection list with each entry's kind and rights: serial ports sorted, then emulator
// pipes in the order the system lists them. TIOObject::ListConnections() gives its names.
std::vector<ConnectionEntry> ListConnectionEntries();

// Why the user may not open the named connection, where its kind can tell (a serial device
// without read and write rights); none otherwise, also for a device that is missing.
std::error_code ConnectionAccess(const std::string& name);

}  // namespace tilmo
