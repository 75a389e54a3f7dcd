#!/usr/bin/env bash
# Installs what playing needs, builds the game and its publisher service in Release, starts the service on
# 127.0.0.1:8080 (scores in SQLite under the user's data directory, beside the game's own files), then the
# game; stops the service when the game exits. A gemfall-service already answering on that port is used as
# it is. Quiet unless something is wrong; GEMFALL_DEBUG=1 shows the build and the game's diagnostics.
# GEMFALL_PORT=N uses another port of 127.0.0.1 (and points the game there).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh play
debug() { [ -n "${GEMFALL_DEBUG:-}" ] && [ "${GEMFALL_DEBUG}" != 0 ] && echo "$*" >&2 || true; }

first_build=yes
[ -x build/release/gemfall ] && [ -x build/release/server/gemfall-service ] && first_build=no
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DGEMFALL_BUILD_TESTS=OFF >/dev/null
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# One heading once something compiles; on a terminal, the build's progress on that same line.
show_progress() {
  local heading="Building Gemfall..." shown="" line
  [ "$first_build" = yes ] && heading="Building Gemfall (the first build takes a few minutes)..."
  while IFS= read -r line; do
    [[ $line =~ ^\[\ *([0-9]+)%\]\ (Building|Linking) ]] || continue
    if [ -t 1 ]; then
      printf '\r%s %3s%%' "$heading" "${BASH_REMATCH[1]}"
    elif [ -z "$shown" ]; then
      echo "$heading"
    fi
    shown=yes
  done
  if [ -n "$shown" ] && [ -t 1 ]; then printf '\n'; fi
}
set +e
cmake --build build/release --target play-build -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" 2>&1 | tee "$log" | show_progress
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ]; then
  cat "$log" >&2
  echo "The build failed." >&2
  exit 1
fi
debug "$(cat "$log")"

port=${GEMFALL_PORT:-8080}
[[ $port =~ ^[0-9]{1,5}$ ]] || { echo "GEMFALL_PORT must be a port number." >&2; exit 1; }
[ "$port" != 8080 ] && export GEMFALL_SERVICE_URL="http://127.0.0.1:$port"
data="${XDG_DATA_HOME:-$HOME/.local/share}/gemfall"
service_pid=""
stop_service() { [ -n "$service_pid" ] && kill -TERM "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null || true; rm -f "$log"; }
trap stop_service EXIT
trap 'exit 130' INT TERM HUP

if [ "$(curl -s --max-time 2 "http://127.0.0.1:$port/health" || true)" = "gemfall-service" ]; then
  debug "Using the gemfall-service already running on 127.0.0.1:$port."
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
    debug "$line"
  else
    echo "gemfall-service did not start; see $data/service.log. Scores will be offline." >&2
  fi
  rm -f "$ready"
fi
build/release/gemfall
