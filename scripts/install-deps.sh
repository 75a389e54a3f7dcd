#!/usr/bin/env bash
# Installs the Debian packages a set needs, plus any named after it; silent when all are present.
#   scripts/install-deps.sh [play|package|test] [PACKAGE...]
# "play": building and running the game and its service. "package": building its Debian packages as well
# (scripts/package.sh). "test" (the default): everything the tests, tools, benchmarks, fuzz targets and the
# packages' checks need as well.
set -euo pipefail
set_name=test
if [ $# -gt 0 ] && { [ "$1" = play ] || [ "$1" = package ] || [ "$1" = test ]; }; then
  set_name=$1
  shift
fi
packages=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev
  libcurl4-openssl-dev nlohmann-json3-dev
  libevent-dev libsqlite3-dev libpq-dev libssl-dev curl
)
if [ "$set_name" != play ]; then
  # Manual pages from --help, and what CPack's Debian packages take (dependencies from the libraries linked).
  packages+=(help2man dpkg-dev file xz-utils)
fi
if [ "$set_name" = test ]; then
  packages+=(
    # The packages' checks: the Debian, desktop entry, AppStream and systemd validators.
    lintian desktop-file-utils appstream systemd fonts-dejavu-core
    libgtest-dev libgmock-dev libbenchmark-dev
    libcpp-httplib-dev postgresql
    # The backend's real-window test: an X server of its own and Mesa's OpenGL on the CPU; the window journey
    # also drives a window manager with the keyboard and takes screenshots.
    xvfb libgl1-mesa-dri openbox xdotool imagemagick
    clang-16 libclang-rt-16-dev
  )
fi
packages+=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
# The tests start PostgreSQL clusters of their own; a fresh install should not leave a system-wide one
# running on port 5432.
if [[ " ${missing[*]} " == *" postgresql "* && ! -e /etc/postgresql-common/createcluster.conf ]]; then
  $sudo mkdir -p /etc/postgresql-common
  echo "create_main_cluster = false" | $sudo tee /etc/postgresql-common/createcluster.conf >/dev/null
fi
$sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive UCF_FORCE_CONFFOLD=1 apt-get install -y -qq --no-install-recommends \
  -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold "${missing[@]}" >/dev/null
