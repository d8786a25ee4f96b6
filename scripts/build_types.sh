#!/usr/bin/env bash
# Builds everything, tests and benchmarks included, in each standard build type, warnings as
# errors, one after the other: build/debug, build/release, build/relwithdebinfo,
# build/minsizerel. Optimisation brings out compiler findings (GCC 12's false -Warray-bounds
# and kin) that the Debug build of ./test.sh never sees; run this after a change of compiler,
# of flags or of code the optimiser might misread. Exits non-zero when any type fails.
#   scripts/build_types.sh                     every type
#   scripts/build_types.sh Release MinSizeRel  the types named
set -uo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
types=("$@")
((${#types[@]})) || types=(Debug Release RelWithDebInfo MinSizeRel)
failed=()
for type in "${types[@]}"; do
  build=build/$(tr '[:upper:]' '[:lower:]' <<<"$type")
  echo "== $type in $build"
  if cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DMIVO_BENCH=ON >/dev/null &&
     cmake --build "$build" -j "$(nproc)"; then
    echo "== $type: built"
  else
    echo "== $type: FAILED"
    failed+=("$type")
  fi
done
((${#failed[@]} == 0)) || { echo "failed: ${failed[*]}"; exit 1; }
