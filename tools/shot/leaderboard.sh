#!/usr/bin/env bash
# Screenshots of the leaderboard against a real gemfall-service of its own: every tab with 0, 2 and 30
# rows, 30 rows scrolled halfway (with a shortened name and location), and the first visit offline.
#
#   tools/shot/leaderboard.sh [BUILD_DIR] [OUT_DIR]     (defaults: build/test, build/shots/leaderboard)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/test}
out=${2:-build/shots/leaderboard}
scripts=tools/shot/scripts
work=$(mktemp -d)
service_pid=""
cleanup() {
  [ -n "$service_pid" ] && kill -TERM "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/ready"
"$build/server/gemfall-service" --port 0 --bind 127.0.0.1 --database "sqlite:$work/scores.db" \
  --submits-per-minute 0 >"$work/ready" 2>"$work/service.log" &
service_pid=$!
read -r -t 10 line <"$work/ready" || { echo "gemfall-service did not start" >&2; cat "$work/service.log" >&2; exit 1; }
url="http://127.0.0.1:${line##*:}"

submit() {  # name score telco
  curl -sf -o /dev/null "$url/api/getphone/sendscore.php?appid=10002&username=$1&score=$2&platform=Linux&devicename=Desktop&phone=0&telco=$3&resolution=1280x720&type=1"
}

# The default keys, as the key setup screen saves them, so that arrows and select work at once.
shoot() {  # script out-subdir service-url
  local docs="$work/docs-$2"
  mkdir -p "$docs" "$out/$2"
  printf '%s' '[{"name":"left","keyName":"left"},{"name":"right","keyName":"right"},{"name":"up","keyName":"up"},{"name":"down","keyName":"down"},{"name":"select","keyName":"center"},{"name":"back","keyName":"buttonX"}]' >"$docs/key_setup.sys"
  GEMFALL_SERVICE_URL="$3" "$build/gemfall-shot" --script "$scripts/$1" --out "$out/$2" --docs "$docs"
}

shoot leaderboard_tabs.json rows0 "$url"
submit WWWWWWWWWWWWWWWWWWWW 98765 Wifi
submit Ann 4200 ExtraordinarilyLongNetworkName
shoot leaderboard_tabs.json rows2 "$url"
for i in $(seq 3 30); do submit "Player+$i" $((4000 - i * 100)) Wifi; done
shoot leaderboard_tabs.json rows30 "$url"
shoot leaderboard_scrolled.json rows30 "$url"
shoot leaderboard_offline.json offline "http://127.0.0.1:1"
echo "screenshots in $out"
