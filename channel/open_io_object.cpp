/*
 * Picks the channel class from the connection name alone, then opens it.
 */
#include "channel/connection_name.h"
#include "channel/io_object.h"
#include "channel/pipe_io.h"
#include "channel/serial_io.h"

namespace tilmo {

std::unique_ptr<TIOObject> TIOObject::OpenIOObject(const std::string& name) {
  std::unique_ptr<TIOObject> io;
  if (ConnectionKindOf(name) == ConnectionKind::Serial) {
    io = std::make_unique<TRS232IO>();
  } else {
    io = std::make_unique<TPipeIO>();
  }
  io->Open(name);
  // A failed open destroys the channel here, so callers get null, never a closed channel.
  if (!io->IsOpen()) return nullptr;
  return io;
}

}  // namespace tilmo
