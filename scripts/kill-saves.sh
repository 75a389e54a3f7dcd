#!/usr/bin/env bash
# Kills a process that saves the four saved files with SIGKILL at random moments, 1,000 times (or as many as
# given), and checks after each kill that every file is whole and loads. Builds the plain test build first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGEMFALL_WERROR=ON >/dev/null
cmake --build build/test -j"$(nproc)" --target gemfall_tests >/dev/null
GEMFALL_KILL_COUNT=${1:-1000} SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy \
  build/test/gemfall_tests --gtest_filter='SavesUnderKill.*' 2> >(grep -v '^Files: removed the stale' >&2)
