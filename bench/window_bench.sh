#!/usr/bin/env bash
# The game in a real window under Xvfb (1280 x 720, no GPU), today's tree against an earlier commit, side by
# side in one run: CPU % and presents per second on the idle menu and in play, peak resident memory, and the
# time from exec to the first screen shown (first run and returning player), on OpenGL (llvmpipe) and on the
# software renderer, and with no renderer chosen (the game's own choice). Medians of RUNS runs.
#
#   bench/window_bench.sh OLD_COMMIT [RUNS]
#
# The earlier commit is built in a temporary worktree, removed at the end. Exits non-zero when a run could
# not measure (no window, no first screen, the game died).
set -euo pipefail
cd "$(dirname "$0")/.."
old_commit=${1:?usage: bench/window_bench.sh OLD_COMMIT [RUNS]}
runs=${2:-3}
scripts/install-deps.sh xvfb xdotool imagemagick >/dev/null

source bench/window/two_builds.sh
two_builds "$old_commit" 1280x720 :97

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
presents() { awk '{print $2}' "$work/counter"; }

# measure PID SECONDS: "cpu% presents/s" over the next SECONDS.
measure() {
  local pid=$1 secs=$2 t0 p0 t1 p1
  t0=$(cpu_ticks "$pid") p0=$(presents)
  sleep "$secs"
  t1=$(cpu_ticks "$pid") p1=$(presents)
  echo "$(( (t1 - t0) * 100 / $(getconf CLK_TCK) / secs )) $(( (p1 - p0) / secs ))"
}

keys() {  # keys KEY...: typed into the game's window, a little apart
  local wid
  wid=$(xdotool search --name Gemfall | head -1)
  xdotool windowfocus "$wid" 2>/dev/null || true
  for k in "$@"; do xdotool key --delay 80 "$k"; sleep 0.4; done
}

saved_keys='[{"keyCode":0,"keyName":"left","name":"left"},{"keyCode":0,"keyName":"right","name":"right"},{"keyCode":0,"keyName":"up","name":"up"},{"keyCode":0,"keyName":"down","name":"down"},{"keyCode":0,"keyName":"center","name":"select"},{"keyCode":0,"keyName":"buttonX","name":"back"}]'

# launch: starts $bin on $renderer with the documents in $docs, counting presents, and gives it the time
# to show its first screen; sets pid (the caller's local).
launch() {
  rm -f "$work/counter"
  HOME="$docs" XDG_DATA_HOME="$docs" SDL_RENDER_DRIVER=$renderer SDL_AUDIODRIVER=dummy \
    PRESENT_COUNTER_OUT="$work/counter" LD_PRELOAD="$work/present_counter.so" "$bin" >/dev/null 2>&1 &
  pid=$!
  sleep 3.5
}

# session BUILD RENDERER: one first run and one returning player's session ("default": no renderer chosen); prints
# "first_ms returning_ms menu_cpu menu_pps play_cpu play_pps peak_rss_MiB".
session() {
  local bin=${binary[$1]} renderer=${2/default/} pid first returning menu play rss docs
  docs="$work/docs-first" && rm -rf "$docs" && mkdir -p "$docs"
  launch
  first=$(awk '{print $4}' "$work/counter")
  rss=$(awk '/VmHWM/{print int($2 / 1024)}' "/proc/$pid/status")
  kill "$pid"; wait "$pid" 2>/dev/null || true

  docs="$work/docs-returning" && rm -rf "$docs" && mkdir -p "$docs/Gemfall/Gemfall"
  echo "$saved_keys" >"$docs/Gemfall/Gemfall/key_setup.sys"
  launch
  returning=$(awk '{print $4}' "$work/counter")
  menu=$(measure "$pid" 5)
  # Play, then level 1: the level select wants a move of its cursor before it takes the select key.
  keys Right Return && sleep 2.5 && keys Left Return && sleep 2.5
  play=$(measure "$pid" 5)
  rss=$(( rss > $(awk '/VmHWM/{print int($2 / 1024)}' "/proc/$pid/status") ? rss : \
        $(awk '/VmHWM/{print int($2 / 1024)}' "/proc/$pid/status") ))
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo "$first $returning $menu $play $rss"
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

failed=0
printf '%-9s %-5s %9s %9s %8s %8s %8s %8s %9s\n' renderer build first_ms return_ms menu_cpu menu_pps \
  play_cpu play_pps peak_MiB
for renderer in opengl software default; do
  for b in old new; do
    : >"$work/results"
    for _ in $(seq "$runs"); do session "$b" "$renderer" >>"$work/results"; done
    cols=()
    for c in 1 2 3 4 5 6 7; do cols+=("$(awk -v c=$c '{print $c}' "$work/results" | median)"); done
    printf '%-9s %-5s %9s %9s %8s %8s %8s %8s %9s\n' "$renderer" "$b" "${cols[@]}"
    # A first screen never seen, or a window that never presented, is a failed measurement.
    if awk '$1 < 0 || $2 < 0 || $4 == 0 || $6 == 0' "$work/results" | grep -q .; then
      echo "  $b on $renderer: a run did not measure (no first screen or no presents)" >&2
      failed=1
    fi
  done
done
echo "first_ms, return_ms: exec to the first screen shown (key setup; the menu); the fixed timers take 1400"
exit "$failed"
