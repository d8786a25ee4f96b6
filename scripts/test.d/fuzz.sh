# long
# Builds every libFuzzer target with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# and runs each for a bounded time on its seed corpus. Longer runs:
#   FUZZ_SECONDS=3600 bash scripts/test.d/fuzz.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${FUZZ_SECONDS:-15}
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMIVO_FUZZ=ON -DMIVO_TESTS=OFF -DMIVO_GUI=OFF -DMIVO_SANITIZE=address,undefined >/dev/null
targets=$(ninja -C "$build" -t targets all | sed -n 's/^\(fuzz\/[A-Za-z0-9_]*_fuzz\): .*/\1/p')
[[ -n "$targets" ]] || { echo "no fuzz targets"; exit 0; }
# shellcheck disable=SC2086
ninja -C "$build" -j "$(nproc)" $targets
# Each target runs for its full time; as many run side by side as there are cores.
run_one() {
  local fuzzer=$1 name corpus work
  name=$(basename "$fuzzer")
  corpus=fuzz/corpus/${name%_fuzz}
  work=$(mktemp -d)
  [[ -d "$corpus" ]] && cp -r "$corpus"/. "$work"/
  echo "fuzzing $name for ${seconds}s"
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
    -artifact_prefix="$work.crash-" \
    "$work" 2>"$work.log" || { echo "== $name failed"; tail -n 60 "$work.log"; return 1; }
  rm -rf "$work" "$work.log"
}
export -f run_one
export seconds
shopt -s nullglob
fuzzers=("$build"/fuzz/*_fuzz)
((${#fuzzers[@]})) || exit 0
printf '%s\0' "${fuzzers[@]}" | xargs -0 -n 1 -P "$(nproc)" bash -c 'run_one "$1"' _
