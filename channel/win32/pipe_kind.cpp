// SPDX-License-Identifier: GPL-2.0-or-later
#include "channel/win32/pipe_kind.h"

#include <windows.h>

#include "channel/connection_name.h"
#include "channel/pipe_io.h"
#include "channel/win32/pipe_path.h"

namespace tilmo {

// Finds the machine's named pipes by a wildcard search, keeps those that pass the emulator name
// rule, and opens one by name as a channel. A failed search looks the same as no pipes.
std::vector<std::string> ListLocalPipes() {
  std::vector<std::string> names;
  WIN32_FIND_DATAA entry{};
  HANDLE listing = ::FindFirstFileA(PipePath("*.*").c_str(), &entry);
  if (listing == INVALID_HANDLE_VALUE) return names;
  do {
    names.emplace_back(entry.cFileName);
  } while (::FindNextFileA(listing, &entry));
  ::FindClose(listing);
  return names;
}

PipeKind::PipeKind(PipeLister lister) : lister_(std::move(lister)) {}

std::vector<ConnectionEntry> PipeKind::List() const {
  std::vector<ConnectionEntry> entries;
  for (std::string& name : lister_()) {
    // The name is tested before it is moved out of the list.
    if (IsEmulatorPipeName(name)) entries.push_back({std::move(name), ConnectionKind::Pipe, {}});
  }
  return entries;
}

OpenResult PipeKind::Open(const std::string& name) const {
  auto io = std::make_unique<TPipeIO>();
  if (io->Open(name)) return {std::move(io)};
  // The obstacle lives in io, so it is read before io goes.
  return {nullptr, io->OpenObstacle()};
}

}  // namespace tilmo
