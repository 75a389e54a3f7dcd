#!/usr/bin/env bash
# Screenshots of the score upload dialog after a lost level: empty, with the keyboard open, with a name,
# sending, and every notice. upload.json runs twice: against a closed port (offline/: its last notice is the
# network error) and against a gemfall-service of its own whose one submit of the minute is already spent
# (busy/: the server error).
#
#   tools/shot/upload.sh [BUILD_DIR] [OUT_DIR]     (defaults: build/test, build/shots/upload)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/test}
out=${2:-build/shots/upload}
source tools/shot/service.sh
start_service --submits-per-minute 1
submit Early 1 Wifi

shoot upload.json offline "http://127.0.0.1:1"
shoot upload.json busy "$url"
echo "screenshots in $out"
