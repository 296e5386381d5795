#!/usr/bin/env bash
# tilmo-sim's command line: the options scripts rely on are documented, and bad ones refused.
set -euo pipefail
sim=$1
help=$("$sim" --help)
for option in --pipe --pty --baud --page-ms --flash-in --flash-out --fault --once --flash-pages; do
  grep -q -- "$option" <<<"$help" || { echo "--help lacks $option" >&2; exit 1; }
done
for form in silent-monitor noise short-read no-c nak-block silent-block nak-eot silent-eot \
    silent-after-go bad-checksum drop-byte hangup-after-page; do
  grep -q -- "  $form" <<<"$help" || { echo "--help lacks the fault $form" >&2; exit 1; }
done
expect_refused() {
  set +e
  "$sim" "$@" >/dev/null 2>&1
  local status=$?
  set -e
  [ "$status" -ne 0 ] || { echo "accepted: $*" >&2; exit 1; }
}
expect_refused --pipe CV01 --fault no-such-fault
expect_refused --pipe CV01 --pty /tmp/x
expect_refused --baud 115200
expect_refused --pipe ../CV01
echo ok
