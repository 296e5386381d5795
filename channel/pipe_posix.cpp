#include "channel/pipe_io.h"

namespace tilmo {

// Placeholder until the POSIX emulator pipe lands.
bool TPipeIO::Open(const std::string& name) {
  Close();
  (void)name;
  return IsOpen();
}
std::int32_t TPipeIO::Read(std::span<std::uint8_t>, std::int32_t) { return 0; }

}  // namespace tilmo
