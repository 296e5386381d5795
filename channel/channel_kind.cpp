// SPDX-License-Identifier: GPL-2.0-or-later
#include "channel/channel_kind.h"

namespace tilmo {

std::vector<ConnectionEntry> ListConnectionEntries(const ChannelKinds& kinds) {
  std::vector<ConnectionEntry> entries;
  for (const auto& kind : kinds) {
    // List returns its vector by value, so its entries can be moved from.
    for (ConnectionEntry& entry : kind->List()) entries.push_back(std::move(entry));
  }
  return entries;
}

// The first kind that owns the name wins. The pointer belongs to kinds and is valid only while
// that list lives.
const ChannelKind* KindFor(const ChannelKinds& kinds, std::string_view name) {
  for (const auto& kind : kinds) {
    if (kind->Owns(name)) return kind.get();
  }
  return nullptr;
}

OpenResult OpenConnection(const ChannelKinds& kinds, const std::string& name) {
  const ChannelKind* kind = KindFor(kinds, name);
  if (kind == nullptr) return {};
  OpenResult result = kind->Open(name);
  // A channel that did not open counts as none, and the obstacle the kind reported is kept for the
  // caller.
  if (result.io != nullptr && !result.io->IsOpen()) result.io = nullptr;
  if (result.io != nullptr) result.obstacle = {};
  return result;
}

std::vector<ConnectionEntry> ListConnectionEntries() {
  return ListConnectionEntries(SystemChannelKinds());
}

ConnectionObstacle FindObstacle(const std::string& name) {
  // Held in a variable because KindFor returns a pointer into the list.
  const ChannelKinds kinds = SystemChannelKinds();
  const ChannelKind* kind = KindFor(kinds, name);
  return kind != nullptr ? kind->Obstacle(name) : ConnectionObstacle{};
}

std::vector<std::string> TIOObject::ListConnections() {
  std::vector<std::string> names;
  for (ConnectionEntry& entry : ListConnectionEntries()) names.push_back(std::move(entry.name));
  return names;
}

OpenResult TIOObject::OpenConnection(const std::string& name) {
  // The qualifier picks the free function; the bare name would find this member.
  return tilmo::OpenConnection(SystemChannelKinds(), name);
}

std::unique_ptr<TIOObject> TIOObject::OpenIOObject(const std::string& name) {
  // Drops the obstacle, so a caller sees only null on failure.
  return OpenConnection(name).io;
}

}  // namespace tilmo
