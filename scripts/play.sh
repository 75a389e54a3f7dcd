#!/usr/bin/env bash
# Installs what is missing, builds the game in Release and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DGEMFALL_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target gemfall -j"$(nproc)" >/dev/null
exec build/release/gemfall
