#!/usr/bin/env bash
# Builds a release build of Mivo Organizer and starts it.
# Until the desktop program is there, runs the wmk tool with the arguments given.
set -euo pipefail
cd "$(dirname "$0")"
# Let the compiler cache serve other clones of this tree too (paths below here are relative).
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
scripts/setup.sh build
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIVO_TESTS=OFF >/dev/null
cmake --build build/release
if [[ -x build/release/app/mivo ]]; then
  exec build/release/app/mivo "$@"
elif [[ -x build/release/tools/wmk/wmk ]]; then
  exec build/release/tools/wmk/wmk "$@"
else
  echo "Built. Programs available in build/release:"
  find build/release -maxdepth 3 -type f -executable -not -path '*/CMakeFiles/*' | sort
fi
