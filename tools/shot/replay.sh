#!/usr/bin/env bash
# A play kept and watched again: level 3 of world 1 autoplayed to its end (the game keeps it in replays/ of
# the documents folder), verified by gemfall-replay, then opened by the shot tool's replay step and shot
# as it plays, until the level's end where the result would show.
#
#   tools/shot/replay.sh [BUILD_DIR] [OUT_DIR]     (defaults: build/test, build/shots/replay)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/test}
out=${2:-build/shots/replay}
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy GEMFALL_SERVICE_URL=http://127.0.0.1:1
docs=$(mktemp -d)
trap 'rm -rf "$docs"' EXIT
mkdir -p "$out"
cat >"$docs/play.json" <<'STEPS'
[{"advance": 2500}, {"scene": "play", "World": 1, "Level": 3}, {"advance": 500}, {"autoplay": 60000},
 {"shot": "live_end.png"}]
STEPS
"$build/gemfall-shot" --script "$docs/play.json" --out "$out" --docs "$docs/player" >/dev/null
replay="$docs/player/replays/best-1-3.gfr"
"$build/gemfall-replay" info "$replay"
"$build/gemfall-replay" verify "$replay"
cat >"$docs/watch.json" <<STEPS
[{"advance": 2500}, {"replay": "$replay"}, {"advance": 3000}, {"shot": "replay_start.png"},
 {"advance": 12000}, {"shot": "replay_middle.png"}, {"advance": 30000}, {"shot": "replay_end.png"}]
STEPS
"$build/gemfall-shot" --script "$docs/watch.json" --out "$out" >/dev/null
echo "screenshots in $out"
