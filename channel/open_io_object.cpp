#include <algorithm>
#include <cctype>

#include "channel/io_object.h"
#include "channel/pipe_io.h"
#include "channel/serial_io.h"

namespace tilmo {

bool IsSerialConnectionName(const std::string& name) {
  std::string upper = name;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // Linux names its serial ports by device path (/dev/ttyUSB0), which holds no "com".
  return upper.find("COM") != std::string::npos || upper.starts_with('/');
}

std::unique_ptr<TIOObject> TIOObject::OpenIOObject(const std::string& name) {
  std::unique_ptr<TIOObject> io;
  if (IsSerialConnectionName(name)) {
    io = std::make_unique<TRS232IO>();
  } else {
    io = std::make_unique<TPipeIO>();
  }
  io->Open(name);
  if (!io->IsOpen()) return nullptr;
  return io;
}

}  // namespace tilmo
