#!/usr/bin/env bash
# Regenerates every file under resources/ (pictures, sounds, particle definitions, bitmap fonts) and the
# service's ad pictures under server/ads/ and the desktop icons under packaging/icons/.
# The output is committed: a clone needs none of this. Rerunning gives the same bytes.
set -euo pipefail
cd "$(dirname "$0")"
./install-deps.sh
for step in pictures_game pictures_ui sounds particles fonts ads icons; do
  [ -f "$step.py" ] && /usr/bin/python3 "$step.py"
done
/usr/bin/python3 contact_sheet.py
