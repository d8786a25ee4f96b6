#!/usr/bin/env bash
# Builds a release build of Mivo Organizer and starts it: ./run.sh [mivo's arguments]
# (./run.sh --help shows them). Until the desktop program is built, runs the wmk tool with
# the arguments given.
set -euo pipefail
cd "$(dirname "$0")"
# Let the compiler cache serve other clones of this tree too (paths below here are relative).
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
scripts/setup.sh build
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIVO_TESTS=OFF >/dev/null
cmake --build build/release
if [[ -x build/release/app/mivo ]]; then
  wants_display=1
  for arg in "$@"; do
    case "$arg" in -h|--help|--version) wants_display=0 ;; esac
  done
  if ((wants_display)) && [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
    cat >&2 <<'MSG'
Mivo Organizer is built (build/release/app/mivo), but there is no display to show its windows:
neither DISPLAY nor WAYLAND_DISPLAY is set. Start ./run.sh from a terminal of your desktop
session, or log in with 'ssh -X' (X forwarding) and run it there. './run.sh --help' works
without a display.
MSG
    exit 1
  fi
  exec build/release/app/mivo "$@"
elif [[ -x build/release/tools/wmk/wmk ]]; then
  exec build/release/tools/wmk/wmk "$@"
else
  echo "Built. Programs available in build/release:"
  find build/release -maxdepth 3 -type f -executable -not -path '*/CMakeFiles/*' | sort
fi
