#!/usr/bin/env bash
# Screenshots of the ads over a lost level: the interstitial with the countdown where its close button will
# come, then closable, the house ad over the result dialog, and the result once the ad is closed by a key.
# A gemfall-service of its own serves an ads configuration that shows both at the first result.
#
#   tools/shot/ads.sh [BUILD_DIR] [OUT_DIR]     (defaults: build/test, build/shots/ads)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/test}
out=${2:-build/shots/ads}
source tools/shot/service.sh
cat >"$work/ads.json" <<'JSON'
{"statusads": 1, "count": -1, "vitri": "centercenter", "img": ["ads1.png", "ads2.png", "ads3.png"],
 "link": ["/about", "/about", "/about"], "btnclose": "closex.png",
 "interstitial": {"img": "interstitial.png", "link": "/about", "min_seconds": 5}}
JSON
start_service --ads-config "$work/ads.json"
shoot ads.json . "$url"
echo "screenshots in $out"
