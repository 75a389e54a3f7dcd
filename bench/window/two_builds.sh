# Sourced by the window benchmarks: a scratch folder, the earlier commit and today's tree built side by side
# in Release, the present counter, and an X server of their own at SCREEN on DISPLAY (kept when set).
#
#   two_builds OLD_COMMIT SCREEN DEFAULT_DISPLAY
#   start_x SCREEN      the X server started again with a screen of another size, on the same display
#
# Sets $work, binary[old], binary[new] and $xvfb_pid; the EXIT trap it sets stops the X server and removes
# the worktree and the scratch folder.
two_builds() {
  local old_commit=$1 screen=$2
  # Under build/, so that ccache finds the same sources at the same relative paths in both trees.
  mkdir -p build
  work=$(mktemp -d "$PWD/build/window-bench.XXXXXX")
  xvfb_pid=""
  trap two_builds_cleanup EXIT
  git worktree add --detach -q "$work/old" "$old_commit"
  echo "building $old_commit and today's tree..."
  two_builds_build "$work/old"
  two_builds_build .
  gcc -O2 -shared -fPIC -o "$work/present_counter.so" bench/window/present_counter.c -ldl
  declare -gA binary=([old]="$work/old/build/window-bench/gemfall" [new]="$PWD/build/window-bench/gemfall")

  export DISPLAY=${WINDOW_BENCH_DISPLAY:-$3}  # another display when that one is taken
  start_x "$screen"
}

start_x() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  Xvfb "$DISPLAY" -screen 0 "${1}x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
}

two_builds_cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  git worktree remove --force "$work/old" 2>/dev/null || true
  rm -rf "$work"
}

# A Release build of the game in DIR/build/window-bench.
two_builds_build() {
  cmake -S "$1" -B "$1/build/window-bench" -DCMAKE_BUILD_TYPE=Release -DGEMFALL_BUILD_TESTS=OFF >/dev/null
  cmake --build "$1/build/window-bench" -j"${WINDOW_BENCH_JOBS:-4}" --target gemfall >/dev/null
}
