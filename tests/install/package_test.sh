#!/usr/bin/env bash
# The Debian package as a user gets it: CPack makes it from the build, it is unpacked into a
# scratch root, it holds the programs, the desktop entry, the icon, the man pages and the
# completion, its Depends names the libraries the programs link, and the installed programs
# answer --version and carry a whole download of a 128 KiB image into the installed virtual
# calculator.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
case_name=package
bin=        # set once the package is unpacked
source "$(cd "$(dirname "$0")" && pwd)/../e2e/lib.sh"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/package/tilmo_*.deb)
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
grep -q 'libc6' <<<"$depends" || fail "Depends does not name libc6"
grep -q 'libstdc++6' <<<"$depends" || fail "Depends does not name libstdc++6"
if [ -x "$build/bin/tilmo" ]; then
  grep -q 'libqt6widgets6' <<<"$depends" || fail "Depends does not name Qt's widgets"
fi

root=$work/root
dpkg-deb -x "$deb" "$root"
for file in usr/bin/tilmo-cli usr/bin/tilmo-sim usr/bin/tilmo \
  usr/share/applications/tilmo.desktop usr/share/icons/hicolor/scalable/apps/tilmo.svg \
  usr/share/bash-completion/completions/tilmo-cli \
  usr/share/man/man1/tilmo.1 usr/share/man/man1/tilmo-cli.1 \
  usr/share/man/man1/tilmo-cli-download.1 usr/share/man/man1/tilmo-cli-list.1 \
  usr/share/man/man1/tilmo-sim.1; do
  [ -s "$root/$file" ] || fail "the package holds no $file"
done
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
