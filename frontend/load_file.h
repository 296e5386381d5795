// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "protocol/download.h"

namespace tilmo {

// Reads the whole file, holding it exclusively while it is open. Only a regular file is read,
// and opening never waits (a FIFO without a writer, a device). Where it cannot be read, the
// error names the full path and the reason.
ImageRead LoadFileAsString(const std::string& file_name);

// True for an existing regular file, after following symbolic links: a directory, a FIFO or a
// device is no image.
bool FileExists(const std::string& file_name);

}  // namespace tilmo
