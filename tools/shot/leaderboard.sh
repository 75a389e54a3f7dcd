#!/usr/bin/env bash
# Screenshots of the leaderboard against a real gemfall-service of its own: every tab with 0, 2 and 30
# rows, 30 rows scrolled halfway (with a shortened name and location), and the first visit offline.
#
#   tools/shot/leaderboard.sh [BUILD_DIR] [OUT_DIR]     (defaults: build/test, build/shots/leaderboard)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/test}
out=${2:-build/shots/leaderboard}
source tools/shot/service.sh
start_service --submits-per-minute 0

shoot leaderboard_tabs.json rows0 "$url"
submit WWWWWWWWWWWWWWWWWWWW 98765 Wifi
submit Ann 4200 ExtraordinarilyLongNetworkName
shoot leaderboard_tabs.json rows2 "$url"
for i in $(seq 3 30); do submit "Player+$i" $((4000 - i * 100)) Wifi; done
shoot leaderboard_tabs.json rows30 "$url"
shoot leaderboard_scrolled.json rows30 "$url"
shoot leaderboard_offline.json offline "http://127.0.0.1:1"
echo "screenshots in $out"
