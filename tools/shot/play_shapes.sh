#!/usr/bin/env bash
# Screenshots of level 1 in play and of its result in windows of other shapes than the screen's 16:9:
# 4:3, 16:10, 21:9 and portrait, each shape in a folder of its own. The play keeps its proportions in each.
#
#   tools/shot/play_shapes.sh [BUILD_DIR] [OUT_DIR]     (defaults: build/test, build/shots/shapes)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/test}
out=${2:-build/shots/shapes}
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy GEMFALL_SERVICE_URL=http://127.0.0.1:1
for size in 1024x768 1280x800 2520x1080 720x1280; do
  "$build/gemfall-shot" --size "$size" --script tools/shot/scripts/level_1_chains_and_lightning.json \
    --out "$out/$size" >/dev/null
done
echo "screenshots in $out"
