#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Checks which folders' code includes which, from the lowest layer up:
#
#   platform  -> platform (the system's side below everything: files, streams, descriptors)
#   channel   -> channel, platform
#   device    -> device
#   protocol  -> protocol, channel, device (the loader it uploads)
#   frontend  -> frontend, protocol, channel, device, platform (what every front end shares)
#   app       -> app (not app/qt, app/win32), frontend, protocol, channel, device, platform
#   app/qt    -> app/qt, app, frontend, protocol, channel, device, platform
#   app/win32 -> app/win32, app, frontend, protocol, channel, device, platform (and the
#                system's headers)
#   cli       -> cli, frontend, protocol, channel, device, platform (nothing of the dialogs)
#   sim       -> sim
#
# and that no Qt header is included outside app/qt, tests/gui and bench/qt. Every offending
# include is reported as file:line; the exit status is 1 if there is one.
#
#   layering_test.sh ROOT         checks the tree at ROOT
#   layering_test.sh --self-test  checks a small tree of its own with an offence of each kind
set -uo pipefail

# The layers a folder's code may include, by folder.
declare -A allowed_for=(
  [channel]="channel platform"
  [platform]="platform"
  [device]="device"
  [protocol]="protocol channel device"
  [frontend]="frontend protocol channel device platform"
  [app]="app frontend protocol channel device platform"
  [app/qt]="app/qt app frontend protocol channel device platform"
  [app/win32]="app/win32 app frontend protocol channel device platform"
  [cli]="cli frontend protocol channel device platform"
  [sim]="sim"
)

# Sets layer to the layer of an included path or of a source file: its first folder, app/qt
# and app/win32 apart; empty for a bare name. (No subshell: this runs once per include.)
layer_of() {
  case $1 in
    app/qt/*) layer="app/qt" ;;
    app/win32/*) layer="app/win32" ;;
    */*) layer=${1%%/*} ;;
    *) layer="" ;;
  esac
}

# Prints "file:line: text" for each offence under ROOT; returns 1 if there is one.
check_tree() {
  local root=$1 found=0 file number line included layer target allowed
  cd "$root" || return 2
  # Every quoted include of the layered folders, as file:line:text.
  while IFS=: read -r file number line; do
    [[ $line =~ \"([^\"]+)\" ]] || continue
    included=${BASH_REMATCH[1]}
    layer_of "$included"
    target=$layer
    # A bare name is a file of the same folder or one the build generates beside it.
    [ -n "$target" ] || continue
    layer_of "$file"
    allowed=${allowed_for[$layer]}
    if [[ " $allowed " != *" $target "* ]]; then
      echo "$file:$number: $layer may not include \"$included\" (allowed: $allowed)"
      found=1
    fi
  done < <(find channel platform device protocol frontend app cli sim -type f \
             \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) -print0 \
             2>/dev/null | sort -z |
             xargs -0 -r grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' /dev/null)

  # Qt's headers are named Q... or Qt...; only the Qt dialog, its tests and its bench may
  # include them.
  while IFS=: read -r file number line; do
    file=${file#./}
    case $file in app/qt/* | tests/gui/* | bench/qt/*) continue ;; esac
    [[ $line =~ \<(Q[^\>]*)\> ]]
    echo "$file:$number: Qt header <${BASH_REMATCH[1]}> outside app/qt, tests/gui and bench/qt"
    found=1
  done < <(find . \( -path ./.git -o -path ./build -o -path './build-*' \) -prune -o -type f \
             \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) -print0 |
             sort -z |
             xargs -0 -r grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' /dev/null)
  return $found
}

self_test() {
  tree=$(mktemp -d) || exit 2
  trap 'rm -rf "$tree"' EXIT
  mkdir -p "$tree"/{channel,protocol,frontend,app/qt,cli,sim,tests/gui}
  printf '#include "channel/io_object.h"\n' >"$tree/protocol/ok.cpp"
  printf '#include "app/download_view.h"\n#include <QWidget>\n' >"$tree/app/qt/ok.cpp"
  printf '#include <QtTest>\n' >"$tree/tests/gui/ok_test.cpp"
  printf '#include <vector>\n\n#include "protocol/pages.h"\n' >"$tree/channel/up.cpp"
  printf '#include "app/qt/form1.h"\n' >"$tree/cli/dialog.cpp"
  printf '#include "frontend/messages.h"\n#include "app/dialog_logic.h"\n' >"$tree/cli/side.cpp"
  printf '#include "protocol/download.h"\n#include "app/download_view.h"\n' >"$tree/frontend/up.cpp"
  mkdir -p "$tree/app/win32"
  printf '#include <windows.h>\n#include "app/download_view.h"\n' >"$tree/app/win32/ok.cpp"
  printf '#include "app/win32/form1.h"\n' >"$tree/app/native.cpp"
  printf '#include "channel/io_object.h"\n' >"$tree/sim/shared.cpp"
  printf '// a view\n#include <QString>\n' >"$tree/app/view.h"
  local expected="app/native.cpp:1: app may not include \"app/win32/form1.h\" (allowed: app frontend protocol channel device platform)
app/view.h:2: Qt header <QString> outside app/qt, tests/gui and bench/qt
channel/up.cpp:3: channel may not include \"protocol/pages.h\" (allowed: channel platform)
cli/dialog.cpp:1: cli may not include \"app/qt/form1.h\" (allowed: cli frontend protocol channel device platform)
cli/side.cpp:2: cli may not include \"app/dialog_logic.h\" (allowed: cli frontend protocol channel device platform)
frontend/up.cpp:2: frontend may not include \"app/download_view.h\" (allowed: frontend protocol channel device platform)
sim/shared.cpp:1: sim may not include \"channel/io_object.h\" (allowed: sim)"
  local got status
  got=$(check_tree "$tree" | sort)
  check_tree "$tree" >/dev/null
  status=$?
  if [ "$got" != "$expected" ] || [ $status -ne 1 ]; then
    printf 'expected (status 1):\n%s\ngot (status %d):\n%s\n' "$expected" $status "$got" >&2
    exit 1
  fi
  echo "the offences of the sample tree are reported, and only those"
}

case ${1:-} in
  --self-test) self_test ;;
  "") echo "usage: layering_test.sh ROOT | --self-test" >&2; exit 2 ;;
  *)
    check_tree "$1" || { echo "layering: includes against the direction of the layers" >&2; exit 1; }
    echo "layering: every include goes down the layers"
    ;;
esac
