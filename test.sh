#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Exits non-zero when
# any test fails. Window tests (label "gui") run on test displays (Xvfb). Each phase
# prints its wall time, so a slow phase shows in every log.
set -euo pipefail
cd "$(dirname "$0")"
preset=${1:-default}

# One compiler cache for every build folder of this checkout: paths below the
# checkout are hashed relative to it and the build folder is left out, so
# the core build reuses the objects the default build compiled.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# Every unit compiled with a shared precompiled header (120 to 240 MB) made
# the cache hash that header again, hit or miss: near two seconds a unit,
# half of it system time. Hashes of unchanged files are kept by inode.
export CCACHE_INODECACHE=true
# A unit the cache does not hold was preprocessed once more only to look it
# up again by its preprocessed text: the cache keys on the dependency list
# the compiler writes instead (the build writes one for every unit).
export CCACHE_DEPEND=true

phase_start=$SECONDS
phase() {
  local name=$1; shift
  local t0=$SECONDS rc=0
  "$@" || rc=$?
  printf '== phase %-18s %5d s (exit %d)\n' "$preset/$name" $((SECONDS - t0)) "$rc"
  return $rc
}

phase install scripts/install-deps.sh
phase configure cmake --preset "$preset"
phase build cmake --build --preset "$preset"
jobs=$(nproc)
status=0
phase tests ctest --preset "$preset" -LE gui -j "$jobs" || status=1
xvfb_args="-screen 0 1280x1024x24"
# The thread checker does not follow X shared-memory segments: one mapped
# where freed memory was keeps that memory's history, and the toolkit's
# drawing into it reads as a race with the thread that freed it. Its X
# server offers no shared memory, so the toolkit draws without.
if [ "$preset" = tsan ]; then
  xvfb_args="$xvfb_args -extension MIT-SHM"
fi

# Window tests run side by side, each on an X server of its own: tests that
# shared one display would share its focus, clipboard and pointer too. One
# server a test slot, handed out by ctest as the resource "displays"; the
# window test programs take the display of their slot. One slot more than
# cores: a window test waits on its server much of the time.
xvfb_dir=
xvfb_pids=()
wm_pids=()
stop_displays() {
  # The window managers first: they would report their server going away.
  if [ ${#wm_pids[@]} -gt 0 ]; then
    kill "${wm_pids[@]}" 2>/dev/null || true
    wait "${wm_pids[@]}" 2>/dev/null || true
    wm_pids=()
  fi
  if [ ${#xvfb_pids[@]} -gt 0 ]; then
    kill "${xvfb_pids[@]}" 2>/dev/null || true
    wait "${xvfb_pids[@]}" 2>/dev/null || true
    xvfb_pids=()
  fi
  if [ -n "$xvfb_dir" ]; then
    rm -rf "$xvfb_dir"
    xvfb_dir=
  fi
}
trap stop_displays EXIT
# Window tests run under a window manager, as users run the program: it maps
# top-level windows late, decorates, places and focuses them.
# M4TR_TEST_WINDOW_MANAGER=none leaves the test displays bare.
wm_owns_screen() {
  # A running manager names its check window on the root window, and that
  # window names itself.
  local id
  id=$(DISPLAY=":$1" xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # //p')
  [ -n "$id" ] &&
    DISPLAY=":$1" xprop -id "$id" -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id # $id\$"
}
start_window_manager() {
  local number=$1 dir=$2 n
  [ "${M4TR_TEST_WINDOW_MANAGER:-openbox}" = none ] && return 0
  # A configuration folder of its own: the defaults, never the user's.
  mkdir -p "$dir/config" "$dir/cache"
  DISPLAY=":$number" XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache" \
    openbox --sm-disable >"$dir/wm.log" 2>&1 &
  wm_pids+=($!)
  for ((n = 0; n < 150; n++)); do
    wm_owns_screen "$number" && return 0
    sleep 0.1
  done
  echo "the window manager (openbox) did not take the test display :$number:" >&2
  cat "$dir/wm.log" >&2
  return 1
}
window_tests() {
  local slots=$1 i n number entries=
  xvfb_dir=$(mktemp -d)
  for ((i = 0; i < slots; i++)); do
    # Each server picks a free display number and writes it to descriptor 3.
    # shellcheck disable=SC2086
    Xvfb -displayfd 3 $xvfb_args -nolisten tcp 3>"$xvfb_dir/display$i" 2>"$xvfb_dir/xvfb$i.log" &
    xvfb_pids+=($!)
  done
  for ((i = 0; i < slots; i++)); do
    number=
    for ((n = 0; n < 300; n++)); do
      number=$(head -n 1 "$xvfb_dir/display$i" 2>/dev/null || true)
      [ -n "$number" ] && break
      sleep 0.1
    done
    if ! [[ "$number" =~ ^[0-9]+$ ]]; then
      echo "the test display $i did not start:" >&2
      cat "$xvfb_dir/xvfb$i.log" >&2
      stop_displays
      return 1
    fi
    if ! start_window_manager "$number" "$xvfb_dir/wm$i"; then
      stop_displays
      return 1
    fi
    entries+="${entries:+, }{\"id\": \"$number\", \"slots\": 1}"
  done
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"displays": [%s]}]}\n' "$entries" \
    >"$xvfb_dir/displays.json"
  local rc=0
  ctest --preset "$preset" -L gui -j "$slots" --resource-spec-file "$xvfb_dir/displays.json" || rc=$?
  stop_displays
  return $rc
}
if ctest --preset "$preset" -L gui -N | grep -q 'Total Tests: [1-9]'; then
  phase window-tests window_tests $((jobs + 1)) || status=1
fi
printf '== %s total %d s\n' "$preset" $((SECONDS - phase_start))
exit $status
