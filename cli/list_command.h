// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "channel/connection_list.h"

namespace CLI {
class App;
}

namespace tilmo::cli {

// How `list` prints the connections: their names one a line; a line each with its kind and
// what the system tells about it, and an indented line under one the user may not open that
// says why; or one JSON array of objects.
enum class ListFormat { Names, Long, Json };

void PrintConnections(const std::vector<ConnectionEntry>& entries, ListFormat format,
                      std::ostream& out);

// The `list` command with its options, added to the client's arguments.
class ListCommand {
 public:
  explicit ListCommand(CLI::App& app);

  bool Chosen() const;
  // Prints the system's connections; the exit status.
  int Run(std::ostream& out) const;

 private:
  CLI::App* command_;
  bool long_ = false;
  bool json_ = false;
  std::string match_;
};

}  // namespace tilmo::cli
