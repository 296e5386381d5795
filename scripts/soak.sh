#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Soak: downloads in a row into one virtual calculator that draws a fault for each session.
#
#   soak.sh [--count N] [--seed N]    N downloads (default 300), faults drawn from the seed
#                                     (default: a new one, printed)
#   soak.sh --verify ...              the same through the agent, every form of fault
#   soak.sh --agent ...               download, read and verify mixed through the agent
#
# Builds tilmo-cli and tilmo-sim into build/ (or $TILMO_BUILD_DIR) first. Prints one line per
# download and the counts at the end; fails on any download whose report differs from what the
# calculator ended with, or when the simulator's descriptors or memory grow.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TILMO_BUILD_DIR:-$root/build}
[ -f "$build/CMakeCache.txt" ] ||
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${TILMO_BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$build" --target tilmo-cli tilmo-sim >/dev/null
args=(--count 300)
script=soak.sh
if [ "${1:-}" = --agent ]; then
  script=agent_soak.sh
  shift
fi
exec bash "$root/tests/soak/$script" "$build/bin" "${args[@]}" "$@"
