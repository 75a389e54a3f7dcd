#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: plainly with GCC, and with clang 16 under
# ASan and UBSan; between the two, the Debian packages are built and checked (tests/packaging/check.sh).
# The clang build also holds the fuzz targets, which run a short fixed number of inputs from their committed
# seeds. A third build, of the web service and its tests only, runs them under clang 16's
# ThreadSanitizer: the service is the one part with threads sharing state.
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
echo "== the Debian packages: built in Release, validated, installed, run and removed"
tests/packaging/check.sh build/package
echo "== clang, AddressSanitizer, UndefinedBehaviorSanitizer and the fuzz targets"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
run_suite build/sanitize-clang -DCMAKE_CXX_COMPILER=clang++-16 -DGEMFALL_SANITIZE=ON -DGEMFALL_FUZZ=ON
echo "== clang, ThreadSanitizer: the web service and its tests"
unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS
# The first race ends the service, so a race fails the tests that meet it.
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
cmake -S . -B build/tsan-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGEMFALL_WERROR=ON -DCMAKE_CXX_COMPILER=clang++-16 \
  -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build build/tsan-clang --target gemfall_service_tests -j"$jobs" >/dev/null
ctest --test-dir build/tsan-clang --output-on-failure -R '^gemfall_service_tests$' --timeout 300
