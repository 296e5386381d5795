#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Configures and builds into build/ (or $TILMO_BUILD_DIR) as our own builds are made: warnings
# are errors. TILMO_PRESET picks the mode (default dev); extra arguments go to CMake.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TILMO_BUILD_DIR:-$root/build}
# The build mode is a configure preset of CMakePresets.json (dev, asan, lean, fuzz, release).
preset=${TILMO_PRESET:-dev}
type=()
[ -n "${TILMO_BUILD_TYPE:-}" ] && type=(-DCMAKE_BUILD_TYPE="$TILMO_BUILD_TYPE")
cd "$root"
cmake --preset "$preset" -B "$build" "${type[@]}" "$@" >/dev/null
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
