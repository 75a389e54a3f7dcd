#!/usr/bin/env bash
# Screenshots of the leaderboard against a real gemfall-service of its own: every tab with 0, 2 and 30
# rows, 30 rows scrolled halfway (with a shortened name and location), the player's own row, the first
# visit offline, a later one offline with the lists saved, and saved rows with huge fields.
#
#   tools/shot/leaderboard.sh [BUILD_DIR] [OUT_DIR]     (defaults: build/test, build/shots/leaderboard)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/test}
out=${2:-build/shots/leaderboard}
source tools/shot/service.sh
start_service --submits-per-minute 0 --verification optional  # its rows are bare scores, sent as older games send them

shoot leaderboard_tabs.json rows0 "$url"
submit WWWWWWWWWWWWWWWWWWWW 98765 Wifi
submit Ann 4200 ExtraordinarilyLongNetworkName
shoot leaderboard_tabs.json rows2 "$url"
for i in $(seq 3 30); do submit "Player+$i" $((4000 - i * 100)) Wifi; done
shoot leaderboard_tabs.json rows30 "$url"
shoot leaderboard_scrolled.json rows30 "$url"
# The player sent a score as "Player 17" earlier: that row is marked and in view.
mkdir -p "$work/docs-mine"
printf '%s' '{"Username":"Player 17"}' >"$work/docs-mine/data_game.sys"
shoot leaderboard_tabs.json mine "$url"
shoot leaderboard_offline.json offline "http://127.0.0.1:1"
cp -r "$work/docs-mine" "$work/docs-saved"
shoot leaderboard_saved.json saved "http://127.0.0.1:1"
mkdir -p "$work/docs-huge"
nines=$(printf '9%.0s' $(seq 5000))
printf '%s' "0*WWWWWWWWWWWWWWWWWWWW#88888888888888888888#$nines#2026-12-25#Hanoi, Vietnam, Southeast Asia#x#y~Ann#2#12345678901234567890#2026-12-24#Linux PC#x#y~Bob#3#4200#2026-12-23#Android#x#y" \
  >"$work/docs-huge/score1.sys"
cp "$work/docs-huge/score1.sys" "$work/docs-huge/score2.sys"
cp "$work/docs-huge/score1.sys" "$work/docs-huge/score3.sys"
shoot leaderboard_saved.json huge "http://127.0.0.1:1"
echo "screenshots in $out"
