#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds what the benchmarks need (RelWithDebInfo, in build-bench/ or $TILMO_BENCH_BUILD_DIR,
# through ccache when it is there) and runs them all, printing one table: whole downloads into
# the virtual calculator over the emulator pipe and a pseudo-terminal, paced and unpaced, from
# the client (through the device agent and with --classic, side by side) and from the dialog,
# behind a held line, of a new image, of the image the calculator holds and of ten pages that
# differ, verify, the whole flash read back over both, several calculators at once (8 and 32),
# a refresh of the connection list and the dialog left idle.
#
#   bash scripts/bench.sh [--quick] [--runs N] [--read-runs N] [--idle-seconds S] [--nice N]
#
# --quick: two runs of each download, one of each read and 10 s of idle dialog instead of five,
# two and a minute. A read takes some 12 s at 115200 baud: --read-runs 0 leaves the reads out.
# --nice N: every program the bench starts runs at niceness N (as root, -10 keeps other work on
# a shared machine from holding up the line's timing; the table says so).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TILMO_BENCH_BUILD_DIR:-$root/build-bench}
runs=5
read_runs=2
idle=60
extra=()
while [ $# -gt 0 ]; do
  case $1 in
    --quick) runs=2 read_runs=1 idle=10 ;;
    --runs) runs=$2; shift ;;
    --read-runs) read_runs=$2; shift ;;
    --idle-seconds) idle=$2; shift ;;
    --nice) extra+=(--nice "$2"); shift ;;
    *)
      echo "usage: $0 [--quick] [--runs N] [--read-runs N] [--idle-seconds S] [--nice N]" >&2
      exit 2
      ;;
  esac
  shift
done
if command -v ccache >/dev/null && [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILMO_WERROR=ON \
  >/dev/null
cmake --build "$build" --target tilmo-cli tilmo-sim sim_download_bench dialog_bench \
  round_trip_bench >&2
exec python3 "$root/bench/run_bench.py" --bin "$build/bin" --runs "$runs" \
  --read-runs "$read_runs" --idle-seconds "$idle" "${extra[@]}"
