#!/usr/bin/env bash
# What the game costs at each window size, in a real window under Xvfb on the software renderer (the game's
# own choice on a machine with no GPU): today's tree against an earlier commit, side by side in one run, with
# two small SDL games from Debian measured in the same run as a yardstick (LTris at its own 640 x 480 window,
# Gem Drop X at its own 480 x 624).
#
#   bench/window_sizes.sh OLD_COMMIT [RUNS] [SECONDS]
#
# For each window size, each build runs once from a first start: its first screen (key setup) idle, the keys
# set up, the menu idle, then level 1. Printed per size and build, medians of RUNS runs: CPU % of one core
# and presents per second over SECONDS (10 by default) on the first screen and on the menu, and the peak
# resident memory through key setup, the menu and one level. The game opens its window at the largest 16:9
# that fits its display, so each size gets an X screen of that size: the window opens at the size measured
# (640 x 360 for 640 x 480) and is resized to it with xdotool after the first screen shows, and nothing is
# drawn larger first. The earlier commit is built in a temporary worktree, removed at the end. Exits
# non-zero when a run could not measure (no window, no presents, the game died).
set -euo pipefail
cd "$(dirname "$0")/.."
old_commit=${1:?usage: bench/window_sizes.sh OLD_COMMIT [RUNS] [SECONDS]}
runs=${2:-1}
secs=${3:-10}
sizes=${WINDOW_SIZES:-"640x360 640x480 1280x720 1920x1080"}
scripts/install-deps.sh xvfb xdotool ltris gemdropx >/dev/null

source bench/window/two_builds.sh
two_builds "$old_commit" 1920x1080 :171

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
presents() { awk '{print $2}' "$work/counter" 2>/dev/null || echo 0; }
peak_mib() { awk '/VmHWM/{print int($2 / 1024)}' "/proc/$1/status"; }

# measure PID: "cpu% presents/s" over the next $secs seconds (presents 0 for a program not counted).
measure() {
  local pid=$1 t0 p0 t1 p1
  t0=$(cpu_ticks "$pid") p0=$(presents)
  sleep "$secs"
  t1=$(cpu_ticks "$pid") p1=$(presents)
  awk -v t="$((t1 - t0))" -v hz="$(getconf CLK_TCK)" -v s="$secs" -v p="$((p1 - p0))" \
    'BEGIN {printf "%.1f %d\n", t * 100 / hz / s, p / s}'
}

window_of() { xdotool search --sync --onlyvisible --pid "$1" 2>/dev/null | head -1; }

keys() {  # keys WINDOW KEY...: typed into the window, a little apart
  local wid=$1
  shift
  xdotool windowfocus "$wid" 2>/dev/null || true
  for k in "$@"; do xdotool key --delay 80 "$k"; sleep 0.4; done
}

# session BUILD WxH: prints "setup_cpu setup_pps menu_cpu menu_pps peak_MiB".
session() {
  local bin=${binary[$1]} w=${2%x*} h=${2#*x} docs="$work/docs" pid wid setup menu
  rm -rf "$docs" "$work/counter" && mkdir -p "$docs"
  HOME="$docs" XDG_DATA_HOME="$docs" SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy \
    PRESENT_COUNTER_OUT="$work/counter" LD_PRELOAD="$work/present_counter.so" "$bin" >/dev/null 2>&1 &
  pid=$!
  sleep 3
  wid=$(window_of "$pid")
  # Opened centred on its screen; moved to the corner, so that a taller size still lies wholly on it.
  xdotool windowsize "$wid" "$w" "$h" windowmove "$wid" 0 0
  sleep 1.5
  setup=$(measure "$pid")
  # Any key starts the setup; then left, right, up, down, select (Return) and the sixth key (x), and select
  # confirms.
  keys "$wid" Return Left Right Up Down Return x && sleep 0.5 && keys "$wid" Return && sleep 2
  menu=$(measure "$pid")
  # Play, then level 1: the level select wants a move of its cursor before it takes the select key.
  keys "$wid" Right Return && sleep 2.5 && keys "$wid" Left Return && sleep 4
  echo "$setup $menu $(peak_mib "$pid")"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

# peer NAME COMMAND...: its first screen idle, "cpu%".
peer() {
  local name=$1 pid
  shift
  rm -rf "$work/peer-home" && mkdir -p "$work/peer-home"
  # sdl12-compat picks no X11 on its own under Xvfb.
  HOME="$work/peer-home" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$@" >/dev/null 2>&1 &
  pid=$!
  sleep 4
  printf '%-24s first screen %6s %%  peak %s MiB\n' "$name" "$(measure "$pid" | cut -d' ' -f1)" \
    "$(peak_mib "$pid")"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

failed=0
printf '%-10s %-5s %9s %9s %8s %8s %9s\n' window build setup_cpu setup_pps menu_cpu menu_pps peak_MiB
for size in $sizes; do
  start_x "$size"
  for b in old new; do
    : >"$work/results"
    for _ in $(seq "$runs"); do session "$b" "$size" >>"$work/results"; done
    cols=()
    for c in 1 2 3 4 5; do cols+=("$(awk -v c=$c '{print $c}' "$work/results" | median)"); done
    printf '%-10s %-5s %9s %9s %8s %8s %9s\n' "$size" "$b" "${cols[@]}"
    if awk '$2 == 0 || $4 == 0' "$work/results" | grep -q .; then
      echo "  $b at $size: a run did not measure (no presents)" >&2
      failed=1
    fi
  done
done
start_x 1920x1080
peer "LTris (640 x 480)" /usr/games/ltris
peer "Gem Drop X (480 x 624)" /usr/games/gemdropx
exit "$failed"
