#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Windows zip as a user gets it: CPack makes it from the cross build, and it holds the two
# programs, the README and the licences (Tilmo's, and those of the MinGW-w64 runtime and of
# GCC's runtime libraries linked into the programs), the texts with CR LF line ends; each
# program carries its version resource (product Tilmo, the project's version, the licence in
# the comments) and an icon.
# Usage: zip_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL (windows zip): $*" >&2
  exit 1
}

cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
zips=("$work"/package/tilmo-*.zip)
zip=${zips[0]}
[ -f "$zip" ] || fail "cpack made no zip"
echo "zip: $(basename "$zip"), $(stat -c %s "$zip") bytes"

mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip")
# Everything sits in one folder named after the zip.
top=$work/unpacked/$(basename "$zip" .zip)
[ -d "$top" ] || fail "the zip has no folder $(basename "$zip" .zip)"
(cd "$top" && find . -type f | sort)

texts=(README.txt LICENSE.txt licences/mingw-w64-runtime.txt licences/gcc-runtime-libraries.txt)
for file in tilmo.exe tilmo-cli.exe "${texts[@]}"; do
  [ -s "$top/$file" ] || fail "the zip holds no $file"
done
for text in "${texts[@]}"; do
  [ "$(tr -cd '\n' <"$top/$text" | wc -c)" = "$(tr -cd '\r' <"$top/$text" | wc -c)" ] ||
    fail "$text does not end every line with CR LF"
done
grep -q "GNU GENERAL PUBLIC LICENSE" "$top/LICENSE.txt" || fail "LICENSE.txt is not the GPL"
grep -q "Version 2, June 1991" "$top/LICENSE.txt" || fail "LICENSE.txt is not the GPL version 2"
grep -q "winpthreads" "$top/licences/mingw-w64-runtime.txt" ||
  fail "the MinGW-w64 licences do not cover winpthreads"
grep -q "GCC RUNTIME LIBRARY EXCEPTION" "$top/licences/gcc-runtime-libraries.txt" ||
  fail "the GCC licences lack the runtime library exception"
grep -q "Tilmo $version for Windows" "$top/README.txt" || fail "README.txt does not name $version"
for subject in "tilmo.exe" "tilmo-cli.exe" "Device Manager" "LICENSE.txt" \
  "licences\\mingw-w64-runtime.txt" "licences\\gcc-runtime-libraries.txt"; do
  grep -qF "$subject" "$top/README.txt" || fail "README.txt does not mention $subject"
done

# The resources, read from the executables' bytes: the version strings are UTF-16 pairs of a
# name and its value; the icon is a group icon resource in the resource directory.
for program in tilmo tilmo-cli; do
  python3 - "$top/$program.exe" "$program" "$version" <<'PY' || fail "$program.exe: resources"
import re, struct, sys
path, program, version = sys.argv[1:]
data = open(path, "rb").read()

def value(name):
    key = (name + "\0").encode("utf-16-le")
    at = data.find(key)
    if at < 0:
        sys.exit(f"{program}.exe has no version string {name}")
    at += len(key)
    at += (-at) % 4  # values start on a 32-bit boundary
    end = data.find(b"\0\0", at)
    while end >= 0 and (end - at) % 2:
        end = data.find(b"\0\0", end + 1)
    return data[at:end].decode("utf-16-le")

expected = {"ProductName": "Tilmo", "ProductVersion": version, "FileVersion": version,
            "OriginalFilename": f"{program}.exe"}
for name, wanted in expected.items():
    got = value(name)
    if got != wanted:
        sys.exit(f"{program}.exe: {name} is {got!r}, not {wanted!r}")
if "GNU General Public License" not in value("Comments"):
    sys.exit(f"{program}.exe: the comments do not name the licence")

# The PE file's resource directory: a group icon (type 14) among its types.
pe = struct.unpack_from("<I", data, 0x3C)[0]
sections = struct.unpack_from("<H", data, pe + 6)[0]
optional = struct.unpack_from("<H", data, pe + 20)[0]
rsrc_rva = struct.unpack_from("<I", data, pe + 24 + 112 + 2 * 8)[0]  # PE32+, entry 2
table = pe + 24 + optional
for i in range(sections):
    _, _, rva, size, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
    if rva <= rsrc_rva < rva + size:
        base = raw + rsrc_rva - rva
        break
else:
    sys.exit(f"{program}.exe has no resource section")
named, ids = struct.unpack_from("<HH", data, base + 12)
types = [struct.unpack_from("<I", data, base + 16 + 8 * i)[0] for i in range(named + ids)]
for kind, what in ((14, "group icon"), (16, "version")):
    if kind not in types:
        sys.exit(f"{program}.exe has no {what} resource (types {types})")
print(f"{program}.exe: version {version}, product Tilmo, licence in the comments, an icon")
PY
done
echo "ok: the zip holds both programs, the README and the licences"
