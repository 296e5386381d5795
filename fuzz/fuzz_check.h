// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tilmo::fuzz {

// Stops the run when a property of the system does not hold: the fuzzer keeps the input that
// broke it, and the replay driver fails. Active in every build type, unlike assert.
inline void Require(bool holds, const std::string& what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", what.c_str());
  std::abort();
}

}  // namespace tilmo::fuzz
