#!/usr/bin/env bash
# Screenshots of the score upload dialog after a lost level: empty, with the keyboard open, an accented name
# stopped at its limit, the name, sending, and every notice. upload.json runs three times: against a
# gemfall-service of its own that takes one submit a minute (sent/: the score is taken, and the lists then
# show the name), against a closed port (offline/: the network error) and against that service again, its
# submit of the minute spent (busy/: the server error).
#
#   tools/shot/upload.sh [BUILD_DIR] [OUT_DIR]     (defaults: build/test, build/shots/upload)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/test}
out=${2:-build/shots/upload}
source tools/shot/service.sh
start_service --submits-per-minute 1

shoot upload.json sent "$url"
shoot leaderboard_tabs.json sent "$url"
shoot upload.json offline "http://127.0.0.1:1"
shoot upload.json busy "$url"
echo "screenshots in $out"
