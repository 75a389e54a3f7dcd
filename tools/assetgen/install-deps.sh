#!/usr/bin/env bash
# Installs what the asset generator needs (only to regenerate resources/: a clone already has them).
set -euo pipefail
packages=(python3 python3-cairo python3-numpy python3-pil lame
          fonts-liberation2 fonts-comfortaa fonts-quicksand fonts-dosis fonts-bebas-neue fonts-dejavu-core)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
