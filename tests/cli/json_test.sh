#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# `tilmo-cli download --json` as a script reads it: two virtual calculators and a port whose
# name holds a quote, a control character, UTF-8 and a byte that is not UTF-8; then an image
# name like that. Every line of standard output must parse as JSON and tell the whole story.
# Usage: json_test.sh BIN_DIR. Every wait is bounded.
set -euo pipefail
bin=$1
case_name=json
source "$(cd "$(dirname "$0")/../e2e" && pwd)/lib.sh"
image=$work/os.bin
head -c 131072 /dev/urandom >"$image"

for name in CV01 CV02; do
  timeout 120 "$bin/tilmo-sim" --pipe "$name" --once --flash-out "$work/$name.bin" \
    --summary "$work/$name.out" 2>"$work/$name.err" &
  pids+=("$!")
done
for name in CV01 CV02; do
  for _ in $(seq 100); do [ -e "$XDG_RUNTIME_DIR/tilmo/$name" ] && break; sleep 0.1; done
  [ -e "$XDG_RUNTIME_DIR/tilmo/$name" ] || fail "tilmo-sim offered no $name within 10 s"
done

odd=$'CV"\x01\xc3\xa9\xff'
run_cli 60 download --json --port CV01 --port CV02 --port "$odd" "$image"
expect_status 5
! grep -q 'pages' "$work/cli.err" || fail "progress on standard error in JSON mode"
python3 - "$work/cli.out" <<'PY' || fail "the JSON lines do not tell the download"
import json, sys
lines = open(sys.argv[1], "rb").read().decode("utf-8").splitlines()
objects = [json.loads(line) for line in lines]
assert all(o["type"] in ("progress", "message", "result") for o in objects), objects
odd = 'CV"\x01\u00e9\u00ff'
results = [o for o in objects if o["type"] == "result"]
assert [r["port"] for r in results] == ["CV01", "CV02", odd], results
assert objects[-3:] == results, "the results come last"
for r in results[:2]:
    assert (r["outcome"], r["exit_status"], r["pages_confirmed"], r["pages"]) == \
        ("success", 0, 512, 512), r
    assert r["restarted"] is True and r["cause"] is None and r["seconds"] > 0, r
    assert r["message"].startswith("sent in "), r
assert (results[2]["outcome"], results[2]["exit_status"], results[2]["pages_confirmed"]) == \
    ("no_connection", 5, 0), results[2]
for port in ("CV01", "CV02"):
    progress = [o for o in objects if o["type"] == "progress" and o["port"] == port]
    stages = [o["stage"] for o in progress]
    assert stages[:4] == ["connecting", "preparing", "uploading", "starting"], stages
    assert progress[5] == {"type": "progress", "port": port, "stage": "streaming", "page": 0,
                           "pages": 512}, progress[5]
    pages = [o["page"] for o in progress if "resend" in o]
    assert pages == list(range(1, 513)), pages[:5] + pages[-5:]
messages = [o for o in objects if o["type"] == "message"]
assert messages == [{"type": "message", "port": odd, "caption": "error",
                     "text": "Error, cound not connect to calculator"}], messages
PY
for name in CV01 CV02; do
  cmp -s "$image" "$work/$name.bin" || fail "the flash of $name differs from the image"
done

# An image that is not there: nothing opened, one message and one result with no port.
missing=$work/$'no "such\x01 \xc3\xa9\xff.bin'
run_cli 10 download --json --port CV01 "$missing"
expect_status 3
python3 - "$work/cli.out" "$missing" <<'PY' || fail "the JSON lines of a missing image"
import json, sys, os
lines = open(sys.argv[1], "rb").read().decode("utf-8").splitlines()
objects = [json.loads(line) for line in lines]
assert [o["type"] for o in objects] == ["message", "result"], objects
assert objects[0]["port"] is None and objects[0]["text"] == "Can not find the file", objects
result = objects[1]
assert (result["port"], result["outcome"], result["exit_status"]) == (None, "no_file", 3), result
# The name's UTF-8 stays as it is, its stray byte reads as U+00FF.
expected = os.fsencode(sys.argv[2]).replace(b"\xff", b"\xc3\xbf").decode("utf-8")
assert result["cause"] == expected + ": no such file", (result["cause"], expected)
PY
verified_pids=()
# --verify (which changes nothing) through two ports, one line flipping one bit twice in a page: each result carries the
# CRC-32 both sides computed, and each flash holds the image with bit 1 set.
for name in CV01 CV02; do
  faults=()
  [ "$name" = CV02 ] && faults=(--fault flip-byte:300:20:1 --fault flip-byte:300:21:1)
  timeout 120 "$bin/tilmo-sim" --pipe "$name" --once --flash-out "$work/$name.bin" \
    --summary "$work/$name.out" "${faults[@]}" 2>"$work/$name.err" &
  pids+=("$!")
  verified_pids+=("$!")
done
for name in CV01 CV02; do
  for _ in $(seq 100); do [ -e "$XDG_RUNTIME_DIR/tilmo/$name" ] && break; sleep 0.1; done
  [ -e "$XDG_RUNTIME_DIR/tilmo/$name" ] || fail "tilmo-sim offered no $name within 10 s"
done
run_cli 60 download --json --verify --port CV01 --port CV02 "$image"
expect_status 0
python3 - "$work/cli.out" "$image" <<'PY' || fail "the JSON results of a verified download"
import json, sys, zlib
objects = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
crc = "0x%08X" % zlib.crc32(open(sys.argv[2], "rb").read())
results = [o for o in objects if o["type"] == "result"]
assert [r["port"] for r in results] == ["CV01", "CV02"], results
for r in results:
    assert (r["outcome"], r["verified"], r["attempts"], r["restarted"]) == \
        ("success", True, 1, True), r
    assert r["image_crc32"] == crc and r["calculator_crc32"] == crc, (r, crc)
    assert r["message"].endswith("; verified: CRC-32 %s of 512 pages; 512 written, 0 already equal" % crc), r
PY
# Each calculator reset into its new system: its simulator ends there and writes its flash.
wait "${verified_pids[@]}" || fail "a simulator did not end with its calculator's reset"
for name in CV01 CV02; do
  cmp -s "$image" "$work/$name.bin" || fail "the flash of $name differs from the image"
  grep -q '"nvm_bits":2,' "$work/$name.out" || fail "bit 1 not set on $name"
done

echo "PASS ($case_name)"
