#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs ansi_name_test.exe under Wine with the ANSI code page 1252 (the C locale's) and, where
# a Russian locale can be made for the Linux side (Wine picks the code page from the locale,
# and names files through its character set), 1251: ansi_names.sh TEST.exe WINEPREFIX
set -euo pipefail
test_exe=$1 prefix=$2
here=$(cd "$(dirname "$0")" && pwd)
run=$here/../../scripts/wine_run.sh
locales=$(mktemp -d)
trap 'rm -rf "$locales"' EXIT

env -u LANGUAGE LC_ALL=C.UTF-8 TILMO_EXPECT_ACP=1252 "$run" "$prefix" "$test_exe"
if localedef -i ru_RU -f UTF-8 "$locales/ru_RU.UTF-8" >/dev/null 2>&1; then
  env -u LANGUAGE LOCPATH="$locales" LC_ALL=ru_RU.UTF-8 TILMO_EXPECT_ACP=1251 \
    "$run" "$prefix" "$test_exe"
else
  echo "no Russian locale could be made here: code page 1251 not tried"
fi
