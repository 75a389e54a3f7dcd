#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: plainly with GCC, and with clang 16 under
# ASan and UBSan. The clang build also holds the fuzz targets, which run a short fixed number of inputs from
# their committed seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGEMFALL_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs" >/dev/null
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 300
}
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy
echo "== plain build"
run_suite build/test
echo "== clang, AddressSanitizer, UndefinedBehaviorSanitizer and the fuzz targets"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
run_suite build/sanitize-clang -DCMAKE_CXX_COMPILER=clang++-16 -DGEMFALL_SANITIZE=ON -DGEMFALL_FUZZ=ON
