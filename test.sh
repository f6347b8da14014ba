#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Exits non-zero when
# any test fails. Window tests (label "gui") run under xvfb-run. Each phase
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
if ctest --preset "$preset" -L gui -N | grep -q 'Total Tests: [1-9]'; then
  phase window-tests xvfb-run -a -s "$xvfb_args" ctest --preset "$preset" -L gui -j 2 || status=1
fi
printf '== %s total %d s\n' "$preset" $((SECONDS - phase_start))
exit $status
