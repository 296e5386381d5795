#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian packages that the build, the tests and the demo need (with --linux-only,
# those of the Linux build alone). Idempotent, and quick when everything is there already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  clang libclang-rt-dev
  libgtest-dev
  qt6-base-dev
  libunicorn-dev
  libcli11-dev
  binutils-arm-none-eabi
  # scripts/build_agent.sh: the device agent is C.
  gcc-arm-none-eabi
  xvfb xauth python3
  # The packages (scripts/package.sh) and their tests: the man pages' check, the icon's sizes,
  # the desktop entry's check, the Debian packages' dependencies and lintian's verdict.
  groff-base librsvg2-bin desktop-file-utils dpkg-dev lintian
  # Screenshots of Xvfb.
  imagemagick
  # scripts/bench.sh: each program's peak memory.
  time
)
# The Windows cross build (scripts/build_windows.sh), Wine to run its tests and the fonts it
# draws the Windows dialog with; left out by --linux-only.
if [ "${1:-}" != "--linux-only" ]; then
  packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
    wine wine64 fonts-wine)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages: ${missing[*]}; run this script as root" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
