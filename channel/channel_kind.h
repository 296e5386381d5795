// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "channel/connection_list.h"
#include "channel/connection_name.h"
#include "channel/io_object.h"

namespace tilmo {

// One kind of connection (serial ports, emulator pipes): which names are its own, which
// connections there are, and how one is opened. Where the system keeps them is the kind's own
// business: the neutral code only asks.
class ChannelKind {
 public:
  virtual ~ChannelKind() = default;

  virtual ConnectionKind Kind() const = 0;
  // The one name rule decides, so that every listed name opens as the kind it was listed as.
  bool Owns(std::string_view name) const { return ConnectionKindOf(name) == Kind(); }
  // This kind's connections, in the order the list shows them.
  virtual std::vector<ConnectionEntry> List() const = 0;
  // An open channel for one of this kind's names, or none and what the open met.
  virtual OpenResult Open(const std::string& name) const = 0;
  // Why the user may not open the name; none where the kind cannot tell.
  virtual std::error_code Access(const std::string& /*name*/) const { return {}; }
  // What stands in the way of an open of the name, found by looking again without opening it
  // (for a front end that holds only the name); Unknown where the kind cannot tell. After an
  // open, its own result says what it met.
  virtual ConnectionObstacle Obstacle(const std::string& /*name*/) const { return {}; }
};

using ChannelKinds = std::vector<std::unique_ptr<ChannelKind>>;

// This system's kinds in listing order: serial ports, then emulator pipes.
ChannelKinds SystemChannelKinds();

// Every kind's list, one after the other.
std::vector<ConnectionEntry> ListConnectionEntries(const ChannelKinds& kinds);
// The kind that owns the name; none only when no kind does.
const ChannelKind* KindFor(const ChannelKinds& kinds, std::string_view name);
// Opens the name by the kind that owns it: an open channel, or none and what stood in the way
// (Unknown for a name no kind owns).
OpenResult OpenConnection(const ChannelKinds& kinds, const std::string& name);

}  // namespace tilmo
