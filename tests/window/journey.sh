#!/usr/bin/env bash
# A new player's first run in a real window, on the keyboard alone: an X server of its own with a window
# manager, the game with no saved files against a gemfall-service of its own on a free port of 127.0.0.1,
# and keys pressed the way a person presses them (down, a moment, up), with the pauses of someone who
# looks at the screen before the next key. Key setup with Escape as back, the menu, level 1 lost, the score
# sent under a name typed on the computer's keyboard, the leaderboard with that name, the credits, quitting.
#
# The game's trace (GEMFALL_TRACE: scenes, key owners, focus, keys) says where it stands; every wait is on
# the trace or on a file the game writes. Screenshots of each stop go to OUT_DIR, to be looked at.
#
#   tests/window/journey.sh GAME SERVICE OUT_DIR
#
# Exits 77 (skipped) when Xvfb, openbox, xdotool or ImageMagick's import is missing.
set -uo pipefail
game=$1 service=$2 out=$3
src=$(cd "$(dirname "$0")/../.." && pwd)
for tool in Xvfb openbox xdotool import; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/install-deps.sh)"; exit 77; }
done
rm -rf "$out"
mkdir -p "$out/home"
trace=$out/trace.txt
: >"$trace"

pids=()
cleanup() {
  local p
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    p=${pids[i]}
    kill "$p" 2>/dev/null && wait "$p" 2>/dev/null
  done
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  shot failure
  echo "--- the last of the trace ($trace):" >&2
  tail -n 25 "$trace" >&2
  exit 1
}

# An X server on the first free display of :131 to :135.
display=""
for n in 131 132 133 134 135; do
  [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1280x720x24 -nolisten tcp -noreset >"$out/xvfb.log" 2>&1 &
  xpid=$!
  for _ in $(seq 100); do
    [ -S "/tmp/.X11-unix/X$n" ] && break
    kill -0 "$xpid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -S "/tmp/.X11-unix/X$n" ] && kill -0 "$xpid" 2>/dev/null; then
    display=":$n"
    pids+=("$xpid")
    break
  fi
  kill "$xpid" 2>/dev/null
  wait "$xpid" 2>/dev/null
done
[ -n "$display" ] || { echo "FAILED: no free X display among :131 to :135" >&2; exit 1; }
export DISPLAY=$display
openbox >"$out/openbox.log" 2>&1 &
pids+=($!)

shot() { import -window root "$out/$1.png" 2>/dev/null; }

# The service, on a free port, with the house ads and interstitials it ships with; it lists scores sent with
# or without their plays.
"$service" --port 0 --bind 127.0.0.1 --database "sqlite:$out/scores.db" --verification optional \
  --ads-config "$src/server/config/ads.json" --ads-dir "$src/server/ads" >"$out/service.out" 2>"$out/service.log" &
pids+=($!)
url=""
for _ in $(seq 100); do
  url=$(sed -n 's/^gemfall-service ready on //p' "$out/service.out")
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || fail "gemfall-service did not start (see $out/service.log)"

# The game's saved files go under the journey's own home.
HOME=$out/home XDG_DATA_HOME=$out/home/data XDG_CONFIG_HOME=$out/home/config SDL_VIDEODRIVER=x11 \
  SDL_AUDIODRIVER=dummy GEMFALL_SERVICE_URL=$url GEMFALL_TRACE=$trace "$game" >"$out/game.log" 2>&1 &
game_pid=$!
pids+=("$game_pid")

# Waits until a line of the trace written since the last mark matches the pattern (extended regex).
mark=0
set_mark() { mark=$(wc -l <"$trace"); }
wait_for() {
  local pattern=$1 seconds=${2:-20} what=${3:-$1}
  local end=$((SECONDS + seconds))
  while ((SECONDS < end)); do
    if tail -n +"$((mark + 1))" "$trace" | grep -Eq -- "$pattern"; then
      set_mark
      return 0
    fi
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended while waiting for: $what"
    sleep 0.1
  done
  fail "no \"$what\" within $seconds s"
}
# The key owners now, top last.
owners() { grep -E '^[0-9]+ owners' "$trace" | tail -n 1 | cut -d' ' -f3-; }
top_owner() { owners | awk -F' > ' '{print $NF}'; }
wait_top() {
  local name=$1 seconds=${2:-20}
  local end=$((SECONDS + seconds))
  while ((SECONDS < end)); do
    [ "$(top_owner)" = "$name" ] && { set_mark; sleep 0.5; return 0; }  # a dialog takes keys once popped in
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended while waiting for $name to hold the keys"
    sleep 0.1
  done
  fail "$name does not hold the keys within $seconds s (owners: $(owners))"
}
# A key as a person presses it; the trace shows it went through before the next one.
press() {
  local key=$1
  set_mark
  xdotool keydown "$key"
  sleep 0.15
  xdotool keyup "$key"
  sleep 0.25
}
# Someone new reads the screen before pressing on.
look() { sleep 6; }
saved_file() { find "$out/home" -name "$1" -print -quit; }

# 1. The first run opens the key setup: a key starts it, each action gets its key, Escape is back.
wait_for '^[0-9]+ scene key_setup$' 30
sleep 0.5
press Right
wait_for 'key right up +-> key_setup'
for key in Left Right Up Down Return Escape; do
  press "$key"
  wait_for 'key [a-z]+ up .*setup (set_key|last_key)' 10 "$key given to an action"
done
grep -q 'key back up .*setup last_key' "$trace" || fail "Escape, the sixth key, did not complete the setup"
shot 01-key-setup-done
press Return
wait_for '^[0-9]+ scene menu$' 10 "the menu after confirming the keys"
keys_file=$(saved_file key_setup.sys)
[ -n "$keys_file" ] || fail "key_setup.sys was not saved"
grep -q '"keyName":"back"' "$keys_file" || fail "Escape is not the back key in $keys_file"

# 2. The menu: the first arrow shows the cursor on play; after a look, select presses it.
sleep 0.5
press Right
wait_for 'focus 3 play' 10 "the cursor on play"
shot 02-menu-cursor-on-play
look
press Return
wait_for '^[0-9]+ scene level_select$' 10 "the level select after select on play (dead keys?)"

# 3. Level 1: the first select shows the cursor on it, the second opens it.
sleep 1
set_mark
since=$mark
for _ in 1 2 3 4; do  # the pages may still be sliding in when the first key comes
  press Return
  sleep 0.5
  tail -n +"$((since + 1))" "$trace" | grep -q 'scene play' && break
done
mark=$since
wait_for '^[0-9]+ scene play$' 10 "level 1"
sleep 1.5
shot 03-level-1
# Holding down drops every column at once until the board is full.
xdotool keydown Down
wait_for '^[0-9]+ level lost$' 120 "level 1 lost"
xdotool keyup Down

# 4. The result: an interstitial may stand over it first (its close button comes after a few seconds), and a
# house ad.
wait_for 'dialog shown dialogs::LevelResultDialog' 20 "the result dialog"
sleep 2
if top_owner | grep -q interstitial; then
  shot 04-interstitial
  look
  press Return
  wait_top dialogs::LevelResultDialog 10
fi
# A house ad over the result holds the keys while it shows; select closes it.
if top_owner | grep -q AdKeys; then
  shot 04-house-ad
  look
  press Return
  wait_top dialogs::LevelResultDialog 10
fi
shot 05-result
set_mark
since=$mark
for _ in 1 2 3 4; do  # the first only shows the cursor; the last of them stops on upload
  press Right
done
mark=$since
wait_for 'focus 3 upload' 5 "the cursor on the upload button"
look
press Return
wait_for 'dialog shown dialogs::UploadDialog' 10 "the upload dialog (dead keys?)"
sleep 0.3

# 5. The name, typed on the computer's keyboard into the game's own text box, and sent.
press Up
press Return
wait_for 'owners .*Keyboard' 10 "the keyboard for the name"
sleep 0.8
xdotool type --delay 150 "Ann"
sleep 0.5
shot 06-name-typed
press Return
wait_top dialogs::UploadDialog 10
press Right
press Right
wait_for 'focus 2 ok' 5 "the cursor on OK"
press Return
wait_for 'dialog shown dialogs::MessageDialog' 20 "the notice that the score was sent"
wait_top dialogs::MessageDialog 5
shot 06b-score-sent
press Return  # the first key shows the cursor, on OK
wait_for 'focus 1 ok' 5 "the cursor on the notice's OK"
press Return
wait_for '^[0-9]+ scene menu$' 20 "the menu after the score was sent"
grep -q 'Ann' "$(saved_file data_game.sys)" || fail "the name was not kept in data_game.sys"

# 6. The leaderboard shows the name; back returns to the menu.
sleep 0.5
press Left
press Left
wait_for 'focus 2 leaderboard' 5 "the cursor on the leaderboard button"
press Return
wait_for '^[0-9]+ scene leaderboard$' 10
end=$((SECONDS + 20))
until find "$out/home" -name 'score*.sys' -exec grep -l Ann {} + 2>/dev/null | grep -q .; do
  ((SECONDS < end)) || fail "no list holding Ann arrived"
  sleep 0.2
done
sleep 2
shot 07-leaderboard
press Escape
wait_for '^[0-9]+ scene menu$' 10 "the menu after the leaderboard"

# 7. The credits, closed with Escape.
sleep 0.5
for _ in 1 2 3; do press Right; done
wait_for 'focus 5 credits' 5 "the cursor on the credits button"
press Return
wait_for '^[0-9]+ overlay credits$' 10
sleep 0.8
shot 08-credits
# A key held a while under the credits must open nothing beneath them.
xdotool keydown Down
sleep 2.5
xdotool keyup Down
sleep 0.5
tail -n +"$((mark + 1))" "$trace" | grep -q 'dialogs::MessageDialog' && fail "a dialog opened under the credits"
press Escape
wait_for 'overlay closed credits' 10

# 8. Quitting: Escape asks, "yes" is the second button.
press Escape
wait_for 'dialog shown dialogs::MessageDialog' 10 "the exit confirmation"
sleep 0.3
shot 09-exit-confirmation
press Right
press Right
wait_for 'focus 2 ok' 5 "the cursor on yes"
press Return
end=$((SECONDS + 15))
while kill -0 "$game_pid" 2>/dev/null; do
  ((SECONDS < end)) || fail "the game did not quit after yes"
  sleep 0.1
done
wait "$game_pid"
status=$?
[ "$status" -eq 0 ] || fail "the game exited with status $status"
echo "journey done; screenshots in $out"
