#!/usr/bin/env bash
# Builds the Debian packages gemfall and gemfall-service from a Release build installed under /usr:
#   scripts/package.sh [BUILD_DIR [CMAKE_OPTION...]]     (build/package by default)
# such as -DGEMFALL_HOMEPAGE_URL=https://... for the publisher's web page in the metadata.
# They land in BUILD_DIR/packages/, with the AppStream screenshot in BUILD_DIR/packages/screenshots/.
# Prints the packages' paths, one a line.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh package
dir=${1:-build/package}
[ $# -gt 0 ] && shift
# Debian's own compiler and linker flags, with every hardening it has (a read-only relocation table bound at
# start, fortified library calls, stack protection).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# The programs find their files from their own folder; the build's own folders, which they fall back on in a
# build tree, are the installed ones here, so that no path of this machine's source tree is built in.
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DGEMFALL_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DGEMFALL_RESOURCE_DIR=/usr/share/games/gemfall -DGEMFALL_SERVICE_HOME=/usr/share/gemfall-service \
  -DGEMFALL_SERVICE_VERIFIER=/usr/games/gemfall-replay \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" "$@" >/dev/null
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake --build "$dir" -j"$jobs" && cmake --build "$dir" --target appstream-screenshot; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "The build failed." >&2
  exit 1
fi
rm -f "$dir"/packages/*.deb
if ! (cd "$dir" && cpack -G DEB) >"$log" 2>&1; then
  cat "$log" >&2
  echo "Making the packages failed." >&2
  exit 1
fi
ls "$dir"/packages/*.deb
