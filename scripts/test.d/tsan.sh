#!/usr/bin/env bash
# Builds the window engine's tests under ThreadSanitizer (build/tsan) and runs them: the
# engine's threads, runtime lock and input queues must be free of data races.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/tsan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIVO_SANITIZE=thread \
  -DMIVO_GUI=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target window_engine_tests
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
"$build"/tests/runtime/window/window_engine_tests
