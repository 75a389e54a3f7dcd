#!/usr/bin/env bash
# Installs what the asset generator needs (only to regenerate resources/: a clone already has them).
set -euo pipefail
exec "$(dirname "$0")/../../scripts/install-deps.sh" python3 python3-cairo python3-numpy python3-pil lame \
  fonts-liberation2 fonts-comfortaa fonts-quicksand fonts-dosis fonts-bebas-neue fonts-dejavu-core
