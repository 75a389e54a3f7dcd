#!/usr/bin/env bash
# Builds the Debian packages and checks them as a user's machine would take them: lintian (no errors), the
# desktop entry and AppStream validators, systemd's verify of the unit and its security score; then installs
# them (dpkg -i as root on a machine that has neither installed, else unpacked into a scratch root), runs the
# installed game headless to its first screen and the installed service on a free port of 127.0.0.1
# (/health, a list, the ads' configuration and a picture), and removes them again.
#   tests/packaging/check.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/package}
tmp=$(mktemp -d)
game_pid="" service_pid="" installed_here=""
fail() { echo "packaging check: $*" >&2; exit 1; }
cleanup() {
  for pid in $game_pid $service_pid; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
  if [ -n "$installed_here" ]; then
    dpkg --purge gemfall gemfall-service >/dev/null 2>&1 || echo "packaging check: purging the packages failed" >&2
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

mapfile -t debs < <(scripts/package.sh "$build")
game_deb=$(printf '%s\n' "${debs[@]}" | grep '/gemfall_')
service_deb=$(printf '%s\n' "${debs[@]}" | grep '/gemfall-service_')

echo "-- lintian"
status=0
lintian --fail-on error --tag-display-limit 0 "$game_deb" "$service_deb" >"$tmp/lintian.txt" 2>&1 || status=$?
grep -v '^running with root privileges' "$tmp/lintian.txt" || true
[ "$status" -eq 0 ] || fail "lintian found errors"

unpacked=$tmp/unpacked
dpkg-deb -x "$game_deb" "$unpacked"
dpkg-deb -x "$service_deb" "$unpacked"
echo "-- desktop entry and AppStream metadata"
desktop-file-validate "$unpacked"/usr/share/applications/*.desktop
appstreamcli validate --no-net --explain "$unpacked"/usr/share/metainfo/*.metainfo.xml
for size in 16 24 32 48 64 128 256 512; do
  [ -f "$unpacked/usr/share/icons/hicolor/${size}x$size/apps/gemfall.png" ] || fail "no ${size}x$size icon"
done

# Installs for real where that leaves the machine as it was; anywhere else, the scratch root is the install.
root=$unpacked
if [ "$(id -u)" -eq 0 ]; then
  # One check at a time installs on a machine: two would remove each other's packages.
  mkdir -p /run/lock
  exec 9>/run/lock/gemfall-packaging-check.lock
  flock 9
  if ! dpkg-query -W -f='${Status}\n' gemfall gemfall-service 2>/dev/null | grep -q 'install ok'; then
    echo "-- dpkg -i"
    installed_here=yes
    dpkg -i "$game_deb" "$service_deb" >/dev/null
    root=""
  fi
fi

echo "-- systemd unit"
unit=$root/lib/systemd/system/gemfall-service.service
if [ -n "$root" ]; then
  # verify checks that the program is there: in a scratch root it is the unpacked one.
  sed "s|^ExecStart=/|ExecStart=$root/|" "$unit" >"$tmp/gemfall-service.service"
  unit=$tmp/gemfall-service.service
fi
# The manual pages are checked below, where man itself need not be installed.
systemd-analyze verify --man=no "$unit"
systemd-analyze security --offline=yes --threshold=20 "$unit" | tail -n 1

echo "-- manual pages"
for page in man6/gemfall.6.gz man8/gemfall-service.8.gz; do
  zcat "$root/usr/share/man/$page" | grep -q '^\.SH FILES' || fail "$page has no FILES section"
done
# The page is made from --help: every option the program lists is in it.
for program in usr/games/gemfall usr/games/gemfall-replay usr/sbin/gemfall-service; do
  [ "$program" = usr/games/gemfall-replay ] && [ ! -e "$root/$program" ] && continue  # a build without the tool
  page=$(ls "$root"/usr/share/man/man*/"$(basename "$program")".*.gz) || fail "no manual page for $program"
  for option in $("$root/$program" --help | grep -oE '^  --[a-z-]+'); do
    zcat "$page" | grep -q -- "${option//-/\\\\-}" || fail "$page lacks $option"
  done
done

echo "-- the installed game, headless, to its first screen"
marker=$tmp/marker
touch "$marker"
trace=$tmp/trace.txt
mkdir -p "$tmp/home"
HOME=$tmp/home XDG_DATA_HOME=$tmp/home/data SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy GEMFALL_TRACE=$trace \
  GEMFALL_SERVICE_URL=http://127.0.0.1:9 "$root/usr/games/gemfall" >"$tmp/game.log" 2>&1 &
game_pid=$!
for _ in $(seq 300); do
  grep -qE '^[0-9]+ scene key_setup$' "$trace" 2>/dev/null && break
  kill -0 "$game_pid" 2>/dev/null || { cat "$tmp/game.log" >&2; fail "the installed game ended early"; }
  sleep 0.1
done
grep -qE '^[0-9]+ scene key_setup$' "$trace" || { cat "$tmp/game.log" >&2; fail "the installed game never showed its key setup"; }
kill "$game_pid"
wait "$game_pid" 2>/dev/null || true
game_pid=""
written=$(find "$root/usr/games" "$root/usr/share/games/gemfall" -newer "$marker")
[ -z "$written" ] || fail "the game wrote beside its installed files: $written"

echo "-- the installed service on a free port"
state=$tmp/state
mkdir -p "$state"
flags=(--port 0 --database "sqlite:$state/scores.db")
# A scratch root's configuration names the ad pictures where a real installation has them.
[ -n "$root" ] && flags+=(--ads-dir "$root/usr/share/gemfall-service/ads")
# As root, it runs as systemd runs it: a user with no rights, who may write to its state folder alone.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chmod 755 "$tmp"
  chown nobody "$state"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --no-new-privs --inh-caps=-all --bounding-set=-all)
fi
ready=$tmp/ready
mkfifo "$ready"
"${as_user[@]}" "$root/usr/sbin/gemfall-service" "${flags[@]}" >"$ready" 2>"$tmp/service.log" &
service_pid=$!
read -r -t 10 line <"$ready" || { cat "$tmp/service.log" >&2; fail "the installed service did not start"; }
[[ $line =~ ^gemfall-service\ ready\ on\ http://127\.0\.0\.1:([0-9]+)$ ]] || fail "unexpected ready line: $line"
url=http://127.0.0.1:${BASH_REMATCH[1]}
[ "$(curl -sf "$url/health")" = gemfall-service ] || fail "/health did not answer gemfall-service"
curl -sf "$url/api/getphone/getscore.php?appid=10002&type=1&oldscore=0&time=0" >/dev/null || fail "no all-time list"
curl -sf "$url/api/getphone/ads.php?appid=4030" | grep -q '"img"' || fail "the installed ads configuration was not read"
curl -sf -o /dev/null "$url/ads/closex.png" || fail "the installed ad pictures are not served"
echo "packaging check: the packages build, validate, install, run and go again"
