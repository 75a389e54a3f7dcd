#!/usr/bin/env bash
# Runs the fuzz targets side by side for as long as asked: scripts/fuzz.sh [SECONDS [TARGET...]]
# (default 600 seconds, every target). Builds them first in the clang sanitizer build that scripts/test.sh
# also uses. What the fuzzer learns goes to build/fuzz/corpus/TARGET, crashes to build/fuzz/crashes/; a
# crash found once becomes a regular test case.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
scripts/install-deps.sh
build=${GEMFALL_FUZZ_BUILD:-build/sanitize-clang}
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGEMFALL_WERROR=ON \
  -DGEMFALL_SANITIZE=ON -DGEMFALL_FUZZ=ON >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in tests/fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >/dev/null
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
mkdir -p build/fuzz/crashes build/fuzz/logs
pids=()
for t in "${targets[@]}"; do
  mkdir -p "build/fuzz/corpus/$t"
  "$build/fuzz/$t" -max_total_time="$seconds" -timeout=20 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/crashes/$t-" "build/fuzz/corpus/$t" "tests/fuzz/corpus/$t" \
    >"build/fuzz/logs/$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
for t in "${targets[@]}"; do
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "build/fuzz/logs/$t.log" | grep -o '[0-9]*$' || echo "?")
  crashes=$(ls build/fuzz/crashes/ 2>/dev/null | grep -c "^$t-" || true)
  echo "$t: $runs inputs in ${seconds}s, $crashes crash files (log: build/fuzz/logs/$t.log)"
done
exit $failed
