#!/usr/bin/env bash
# Installs what is missing, builds the game and its publisher service in Release, starts the service on
# 127.0.0.1:8080 (scores in SQLite under the user's data directory), then the game; stops the service when
# the game exits. A gemfall-service already answering on that port is used as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
echo "Building Gemfall (the first build takes a few minutes)..."
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DGEMFALL_BUILD_TESTS=OFF >/dev/null
# Progress only: one line per file compiled and per target built; the whole log is shown if the build fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
set +e
cmake --build build/release --target gemfall gemfall-service -j"$(nproc)" 2>&1 | tee "$log" |
  grep --line-buffered -E '^\[ *[0-9]+%\] (Building|Linking|Built target)' |
  sed -u -E 's#Building CXX object .*/([^/]+)\.o$#compiling \1#'
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ]; then
  cat "$log" >&2
  echo "The build failed." >&2
  exit 1
fi

port=8080
data="${XDG_DATA_HOME:-$HOME/.local/share}/gemfall"
service_pid=""
stop_service() { [ -n "$service_pid" ] && kill -TERM "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null || true; rm -f "$log"; }
trap stop_service EXIT
trap 'exit 130' INT TERM HUP

if [ "$(curl -s --max-time 2 "http://127.0.0.1:$port/health" || true)" = "gemfall-service" ]; then
  echo "Using the gemfall-service already running on 127.0.0.1:$port."
elif (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "Port $port is taken by another program: scores and leaderboards will be offline." >&2
else
  mkdir -p "$data"
  ready=$(mktemp -u)
  mkfifo "$ready"
  build/release/server/gemfall-service --port "$port" --bind 127.0.0.1 --database "sqlite:$data/scores.db" \
    >"$ready" 2>>"$data/service.log" &
  service_pid=$!
  if read -r -t 10 line <"$ready"; then
    echo "$line"
  else
    echo "gemfall-service did not start; see $data/service.log. Scores will be offline." >&2
  fi
  rm -f "$ready"
fi
build/release/gemfall
