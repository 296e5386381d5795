#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian packages as a user gets them: CPack makes one a program from the build (tilmo-cli,
# tilmo, tilmo-sim), lintian finds no error in them, each holds its program, its man page, the
# copyright and the changelogs (the client also the completion, the dialog its desktop entry
# and icon), each Depends names the libraries its program links and the client's neither Qt
# nor the emulator library; unpacked together into a scratch root, the installed programs
# answer --version and carry a whole download of a 128 KiB image into the installed virtual
# calculator.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
case_name=package
bin=        # set once the packages are unpacked
source "$here/../e2e/lib.sh"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }

# deb_of PACKAGE: the file of that package.
deb_of() {
  local files=("$work"/package/"$1"_*.deb)
  [ -f "${files[0]}" ] || fail "cpack made no package $1 (made: $(cd "$work/package" && ls *.deb))"
  echo "${files[0]}"
}

# expect_depends PACKAGE WANTED_PATTERN... -- UNWANTED_PATTERN...: the package's Depends.
expect_depends() {
  local package=$1 depends pattern unwanted=0
  shift
  depends=$(dpkg-deb --field "$(deb_of "$package")" Depends)
  echo "$package Depends: $depends"
  for pattern in "$@"; do
    if [ "$pattern" = "--" ]; then
      unwanted=1
    elif [ $unwanted = 0 ]; then
      grep -qE -- "$pattern" <<<"$depends" || fail "$package's Depends does not name $pattern"
    else
      ! grep -qiE -- "$pattern" <<<"$depends" || fail "$package's Depends names $pattern"
    fi
  done
}

# expect_files PACKAGE PATH...: the package holds each path (a file or a link).
expect_files() {
  local package=$1 listing path
  shift
  listing=$(dpkg-deb --contents "$(deb_of "$package")" | awk '{ print $6 }')
  for path in "$@" "usr/share/doc/$package/copyright" "usr/share/doc/$package/changelog.gz" \
    "usr/share/doc/$package/changelog.Debian.gz"; do
    grep -qxF "./$path" <<<"$listing" || fail "the package $package holds no $path"
  done
}

expect_files tilmo-cli usr/bin/tilmo-cli usr/share/bash-completion/completions/tilmo-cli \
  usr/share/man/man1/tilmo-cli.1.gz usr/share/man/man1/tilmo-cli-download.1.gz \
  usr/share/man/man1/tilmo-cli-list.1.gz
expect_files tilmo usr/bin/tilmo usr/share/man/man1/tilmo.1.gz \
  usr/share/applications/tilmo.desktop usr/share/icons/hicolor/scalable/apps/tilmo.svg
expect_files tilmo-sim usr/bin/tilmo-sim usr/share/man/man1/tilmo-sim.1.gz
expect_depends tilmo-cli 'libc6' 'libstdc\+\+6' -- 'qt' 'unicorn'
expect_depends tilmo 'libc6' 'libqt6widgets6' -- 'unicorn'
expect_depends tilmo-sim 'libc6' 'unicorn' -- 'qt'

# Lintian's verdict: no error; its warnings are shown for whoever reads the log.
debs=("$(deb_of tilmo-cli)" "$(deb_of tilmo)" "$(deb_of tilmo-sim)")
command -v lintian >/dev/null || fail "lintian is not installed (scripts/setup.sh installs it)"
lintian --fail-on error --tag-display-limit 0 "${debs[@]}" >"$work/lintian.txt" 2>&1 ||
  { cat "$work/lintian.txt" >&2; fail "lintian reports errors"; }
echo "lintian: $(grep -c '^E:' "$work/lintian.txt" || true) errors," \
  "$(grep -c '^W:' "$work/lintian.txt" || true) warnings"
cat "$work/lintian.txt"

root=$work/root
for deb in "${debs[@]}"; do
  echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
  dpkg-deb -x "$deb" "$root"
done
# A subcommand's man page is the client's.
[ "$(zcat "$root/usr/share/man/man1/tilmo-cli-download.1.gz" | head -1)" = \
  "$(zcat "$root/usr/share/man/man1/tilmo-cli.1.gz" | head -1)" ] ||
  fail "tilmo-cli-download.1.gz is not the client's page"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/tilmo.desktop" ||
    fail "the desktop entry is not valid"
fi

bin=$root/usr/bin
for program in tilmo tilmo-cli tilmo-sim; do
  version=$("$bin/$program" --version) || fail "$program --version failed"
  [[ $version == "$program "[0-9]* ]] || fail "$program --version printed '$version'"
  echo "$version"
done

image=$work/os.bin
head -c 131072 /dev/urandom >"$image"
start_sim pipe --once
run_cli 60 download --port CV01 --quiet "$image"
expect_status 0
success_line || fail "no \"sent in N seconds\" line"
wait_sim
expect_flash_is_image
echo "ok: the installed tilmo-cli sent a 128 KiB image into the installed tilmo-sim"
