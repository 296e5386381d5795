#pragma once

#include <string>
#include <vector>

namespace tilmo {

// Appends the serial ports that the system knows (not clearing the list first) and, when
// asked, sorts the whole list once as text without regard to letter case.
void ListComPorts(std::vector<std::string>& list, bool sort);

// The same, from a tty class directory laid out as /sys/class/tty: every entry with a driver
// behind it, as /dev/NAME, except legacy ports whose UART type reads 0 (none found) and names
// that are not printable ASCII.
void ListComPortsIn(const std::string& tty_class_dir, std::vector<std::string>& list, bool sort);

// The emulator sockets of a directory whose names pass the emulator-pipe rule
// (channel/connection_name.h), in listing order. A directory that is missing or not trusted
// lists nothing; a symbolic link is not a socket of the directory.
std::vector<std::string> ListEmulatorPipesIn(const std::string& dir);

// Serial ports sorted, then emulator pipes.
std::vector<std::string> ListConnectionsIn(const std::string& tty_class_dir,
                                           const std::string& emulator_dir);

}  // namespace tilmo
