#!/usr/bin/env bash
# Builds everything and runs every test through CTest, under AddressSanitizer and
# UndefinedBehaviorSanitizer. Exits non-zero on any failure.
#   ./test.sh          every test, the long set included
#   ./test.sh --quick  without the long set (ctest label "long")
set -euo pipefail
cd "$(dirname "$0")"
# Let the compiler cache serve other clones of this tree too (paths below here are relative).
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
scripts/setup.sh test

quick=0
[[ "${1:-}" == --quick ]] && quick=1

jobs=$(nproc)
build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DMIVO_SANITIZE=address,undefined -DMIVO_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

ctest_args=(--test-dir "$build" --output-on-failure -j "$jobs" --timeout 600)
((quick)) && ctest_args+=(-LE long)
ctest "${ctest_args[@]}"

# Extra suites that need their own build (thread sanitizer, fuzzers) hook in here.
for extra in scripts/test.d/*.sh; do
  [[ -e "$extra" ]] || continue
  if ((quick)) && grep -q '^# long' "$extra"; then continue; fi
  echo "== $extra"
  bash "$extra"
done
