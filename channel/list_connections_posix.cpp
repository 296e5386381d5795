#include "channel/io_object.h"

namespace tilmo {

// Placeholder until the POSIX connection list lands.
std::vector<std::string> TIOObject::ListConnections() { return {}; }

}  // namespace tilmo
