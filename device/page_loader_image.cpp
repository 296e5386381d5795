#include "device/page_loader.h"

namespace tilmo {

// Placeholder until the loader's table lands.
const std::array<std::uint8_t, kPageLoaderSize> PageLoaderImage{};

}  // namespace tilmo
