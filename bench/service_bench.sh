#!/usr/bin/env bash
# Measures gemfall-service with 100,000 stored scores: the all-time list under wrk against nginx serving the
# same body with as many workers as the service has loops, p99 latency at a fixed 1,000 requests a second
# with submits mixed in, submits per second sustained for a minute on SQLite and on PostgreSQL, resident
# memory, and how other clients fare while one address holds 2,000 slow and idle connections to a service
# limited to 1,024 files. The service runs as it ships, with the rate limit on (6 a minute per address);
# every submit comes from an address of its own, given through X-Forwarded-For from 127.0.0.1 as a trusted
# proxy, and carries a submit id, so each one takes the limit's and the id's path as a player's would. These
# submits are bare GETs, so that service runs with --verification off, as services ran before plays came.
# Then, with the verifier's threads set to the cores it may use: verified submits a second (genuine plays
# from gemfall-replay record, each submit from its own address), the lists' p99 at 1,000 requests a second
# with 50 verified submits in flight, and the all-time list against nginx while they run.
# Usage: bench/service_bench.sh [THREADS] [SECONDS] [SUBMIT_SECONDS] [VERIFY_CORES]
#        (4 loop threads, 10 seconds per wrk and fixed-rate run, 60 seconds of submits, 4 verifier threads)
set -euo pipefail
cd "$(dirname "$0")/.."
threads=${1:-4}
seconds=${2:-10}
submit_seconds=${3:-60}
verify_cores=${4:-4}
scores=100000

# nginx from Debian starts itself as a system service on install; keep it from taking port 80.
if ! dpkg-query -W -f='${Status}' nginx 2>/dev/null | grep -q "install ok installed"; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  made_policy=""
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee /usr/sbin/policy-rc.d >/dev/null
    $sudo chmod +x /usr/sbin/policy-rc.d
    made_policy=1
  fi
  scripts/install-deps.sh wrk nginx sqlite3
  [ -n "$made_policy" ] && $sudo rm -f /usr/sbin/policy-rc.d
  if command -v systemctl >/dev/null && systemctl is-active --quiet nginx 2>/dev/null; then
    $sudo systemctl disable --now nginx >/dev/null 2>&1 || true
  fi
else
  scripts/install-deps.sh wrk nginx sqlite3
fi

echo "== building (Release)"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DGEMFALL_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target gemfall-service gemfall-service-load gemfall-replay -j"${GEMFALL_BUILD_JOBS:-$(nproc)}" >/dev/null
service=build/release/server/gemfall-service
load=build/release/server/gemfall-service-load
replay=$PWD/build/release/gemfall-replay
verifier_flags=(--verifier "$replay" --verifier-threads "$verify_cores")

work=$(mktemp -d /tmp/gemfall-bench-XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -n "${pgdata:-}" ]; then as_pg /usr/lib/postgresql/15/bin/pg_ctl -D "$pgdata" -m immediate stop >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])' 2>/dev/null ||
  echo $((20000 + RANDOM % 20000)); }

# Starts the service (through "${launcher[@]}" when set); sets $port and $pid.
launcher=()
start_service() {
  local fifo="$work/ready.$RANDOM"
  mkfifo "$fifo"
  "${launcher[@]}" "$service" --port 0 --threads "$threads" "$@" >"$fifo" 2>>"$work/service.log" &
  pid=$!
  pids+=("$pid")
  local line
  read -r -t 20 line <"$fifo"
  rm -f "$fifo"
  port=${line##*:}
}
stop_service() { kill -TERM "$pid"; wait "$pid" || true; }

rss() { awk '/VmRSS/ {print $2 " kB"}' "/proc/$1/status"; }
rps_of() { awk '/Requests\/sec/ {print $2}'; }

echo "== SQLite with $scores scores"
db="$work/scores.db"
start_service --database "sqlite:$db"
stop_service
sqlite3 "$db" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $scores)
  INSERT INTO scores (name, score, at, location, device, platform)
  SELECT 'Player' || i, (i * 7919) % 1000000, strftime('%s', 'now') - (i % 1200000), 'Wifi', 'Bench phone', 'Android' FROM n;"
start_service --database "sqlite:$db" --trusted-proxy 127.0.0.1 --verification off
list="http://127.0.0.1:$port/api/getphone/getscore.php?appid=10002&type=1&oldscore=0&time=0"
mkdir -p "$work/www"
curl -s "$list" >"$work/www/all.txt"
echo "all-time body: $(wc -c <"$work/www/all.txt") bytes; service RSS after load: $(rss "$pid")"

nport=$(free_port)
cat >"$work/nginx.conf" <<EOF
worker_processes $threads;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_requests 10000000;
  server {
    listen 127.0.0.1:$nport;
    root $work/www;
    location / { default_type text/plain; }
  }
}
EOF
chmod -R a+rX "$work/www"
nginx -c "$work/nginx.conf" -p "$work" &
pids+=($!)
sleep 0.5

echo "== wrk -t4 -c64 -d${seconds}s, service with $threads loop threads"
svc_rps=$(wrk -t4 -c64 -d"${seconds}s" "$list" | tee "$work/wrk-service.txt" | rps_of)
cat "$work/wrk-service.txt"
echo "== wrk -t4 -c64 -d${seconds}s, nginx with $threads workers, the same body as a static file"
ngx_rps=$(wrk -t4 -c64 -d"${seconds}s" "http://127.0.0.1:$nport/all.txt" | tee "$work/wrk-nginx.txt" | rps_of)
cat "$work/wrk-nginx.txt"
echo "service RSS after wrk: $(rss "$pid")"

echo "== fixed rate: 1000 requests a second for ${seconds}s, every 10th a submit from its own address"
"$load" rate "$port" 1000 "$seconds" 10 || true
echo "== submits per second for ${submit_seconds}s, SQLite, 256 connections, each submit from its own address"
"$load" submits "$port" "$submit_seconds" 256
sqlite_rss=$(rss "$pid")
stop_service

echo "== flood: 2000 slow and idle connections from one address for ${seconds}s, the service under ulimit -n 1024"
launcher=(prlimit --nofile=1024 --)
start_service --database "sqlite:$db"
launcher=()
log_before=$(wc -l <"$work/service.log")
flood_start=$(date +%s.%N)
"$load" flood "$port" 2000 "$seconds" | tee "$work/flood.txt"
flood_lines=$(($(wc -l <"$work/service.log") - log_before))
flood_minutes=$(awk -v s="$flood_start" -v e="$(date +%s.%N)" 'BEGIN {print (e - s) / 60}')
echo "service log: $flood_lines lines, $(awk -v l="$flood_lines" -v m="$flood_minutes" 'BEGIN {printf "%.0f", l / m}') a minute"
stop_service

echo "== verified submits on SQLite: genuine plays of level 1 of world 1 from gemfall-replay record"
# Every play is sent once (the same play under another submit id is refused as already listed), so each
# run gets enough of its own: more than a core verifies in a second, for each of its seconds.
per_second=$((verify_cores * 50))
record_plays() {  # FOLDER FIRST_SEED COUNT
  mkdir -p "$1"
  seq "$2" $(($2 + $3 - 1)) | xargs -P "$verify_cores" -I{} "$replay" record 1 1 "$1/play-{}.gfr" --seed {} >/dev/null
}
record_start=$(date +%s.%N)
record_plays "$work/plays-alone" 1 $((per_second * seconds))
record_plays "$work/plays-lists" 1000001 $((per_second * (seconds + 4)))
record_plays "$work/plays-wrk" 2000001 $((per_second * (2 * seconds + 6)))
echo "recorded $(ls "$work"/plays-*/ | grep -c gfr) plays in" \
  "$(awk -v s="$record_start" -v e="$(date +%s.%N)" 'BEGIN {printf "%.0f", e - s}') s with $verify_cores processes"
# The same 100,000 scores, so that the lists are as long as before.
cp "$db" "$work/verified.db"
start_service --database "sqlite:$work/verified.db" --trusted-proxy 127.0.0.1 "${verifier_flags[@]}"
list="http://127.0.0.1:$port/api/getphone/getscore.php?appid=10002&type=1&oldscore=0&time=0"
echo "== verified submits a second, ${verify_cores} verifier threads, $((2 * verify_cores)) connections, ${seconds}s"
"$load" verified "$port" "$seconds" $((2 * verify_cores)) "$work/plays-alone" | tee "$work/verified.txt" || true
echo "== lists at 1000 requests a second for ${seconds}s while 50 verified submits are in flight"
"$load" verified "$port" $((seconds + 4)) 50 "$work/plays-lists" >"$work/verified-lists.txt" &
background=$!
sleep 2
"$load" rate "$port" 1000 "$seconds" 0 | tee "$work/lists-verifying.txt" || true
wait "$background" || true
cat "$work/verified-lists.txt"
echo "== wrk -t4 -c64 -d${seconds}s on the all-time list, then nginx, while 50 verified submits are in flight"
"$load" verified "$port" $((2 * seconds + 6)) 50 "$work/plays-wrk" >"$work/verified-wrk.txt" &
background=$!
sleep 2
vsvc_rps=$(wrk -t4 -c64 -d"${seconds}s" "$list" | tee "$work/wrk-service-verifying.txt" | rps_of)
cat "$work/wrk-service-verifying.txt"
vngx_rps=$(wrk -t4 -c64 -d"${seconds}s" "http://127.0.0.1:$nport/all.txt" | tee "$work/wrk-nginx-verifying.txt" | rps_of)
cat "$work/wrk-nginx-verifying.txt"
wait "$background" || true
cat "$work/verified-wrk.txt"
stop_service

echo "== PostgreSQL"
as_pg() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
pgroot="$work/pg"
mkdir -p "$pgroot"
[ "$(id -u)" -eq 0 ] && chown postgres: "$pgroot"
pgdata="$pgroot/data"
pgport=$(free_port)
as_pg /usr/lib/postgresql/15/bin/initdb -D "$pgdata" -A trust -U gemfall -E UTF8 >/dev/null
as_pg /usr/lib/postgresql/15/bin/pg_ctl -D "$pgdata" -l "$pgroot/log" -w \
  -o "-p $pgport -k $pgroot -c listen_addresses=127.0.0.1" start >/dev/null
/usr/lib/postgresql/15/bin/createdb -h 127.0.0.1 -p "$pgport" -U gemfall scores
url="postgresql://gemfall@127.0.0.1:$pgport/scores"
start_service --database "$url"
stop_service
psql -q -h 127.0.0.1 -p "$pgport" -U gemfall scores -c "INSERT INTO scores (name, score, at, location, device, platform)
  SELECT 'Player' || i, (i * 7919) % 1000000, extract(epoch from now())::bigint - (i % 1200000), 'Wifi', 'Bench phone', 'Android'
  FROM generate_series(1, $scores) i; ANALYZE scores;"
start_service --database "$url" --trusted-proxy 127.0.0.1 --verification off
echo "== fixed rate on PostgreSQL: 1000 requests a second for ${seconds}s, every 10th a submit from its own address"
"$load" rate "$port" 1000 "$seconds" 10 || true
echo "== submits per second for ${submit_seconds}s, PostgreSQL, 256 connections, each submit from its own address"
"$load" submits "$port" "$submit_seconds" 256
echo "service RSS on PostgreSQL: $(rss "$pid")"
stop_service

echo
echo "== summary"
echo "service: $svc_rps requests/s; nginx: $ngx_rps requests/s; ratio $(awk -v a="$svc_rps" -v b="$ngx_rps" 'BEGIN {printf "%.2f", a / b}')"
echo "service RSS with $scores scores (SQLite): $sqlite_rss"
echo "under flood: $(sed 's/.*: //' "$work/flood.txt"); service log $flood_lines lines"
echo "verified: $(sed -n 's/^verified submits: //p' "$work/verified.txt"), $(awk -v c="$verify_cores" \
  '/^verified submits:/ {for (i = 1; i <= NF; i++) if ($i == "second;") printf "%.1f a second per core", $(i - 2) / c}' "$work/verified.txt")"
echo "lists with 50 verifications in flight: $(grep '^  lists' "$work/lists-verifying.txt" | sed 's/^ *//')"
echo "while verifying: service $vsvc_rps requests/s; nginx $vngx_rps requests/s; ratio $(awk -v a="$vsvc_rps" -v b="$vngx_rps" 'BEGIN {printf "%.2f", a / b}')"
