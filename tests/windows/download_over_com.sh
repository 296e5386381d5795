#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# One whole download by the Windows client under Wine into the virtual calculator of the Linux
# build, over a pseudo-terminal that Wine shows as a COM port; the flash must hold the image
# byte for byte. download_over_com.sh WIN_BIN HOST_BIN WINEPREFIX
set -euo pipefail
win_bin=$1 host_bin=$2 prefix=$3
here=$(cd "$(dirname "$0")" && pwd)
trap 'stop_calculator' EXIT
source "$here/calculator_on_com9.sh"

download_through COM9
check_flash
echo "download over COM9 under Wine: 131072 bytes landed, the calculator reset, ${took} s"
