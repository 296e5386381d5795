#include "channel/serial_io.h"

namespace tilmo {

// Placeholder until the POSIX serial port lands.
bool TRS232IO::Open(const std::string&) { return IsOpen(); }
std::int32_t TRS232IO::Read(std::span<std::uint8_t>, std::int32_t) { return 0; }

}  // namespace tilmo
