#!/usr/bin/env bash
# Measures a clean CI run as CI makes it: .ci/run in a fresh clone of the
# current commit, pinned to two cores, with an empty compiler cache. Prints
# the wall time of each phase (install, configure, build, tests, window tests,
# then the same for the core check) and the total wall and CPU time.
#
# Usage: scripts/ci-time.sh [cores] [commit]
#   cores: taskset's list form, default "0,1"; commit: default HEAD
# The run's full output is kept in <clone>/ci-run.log.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cores=${1:-0,1}
commit=$(git -C "$repo" rev-parse "${2:-HEAD}")
work=$(mktemp -d "${TMPDIR:-/tmp}/m4tr-ci-time.XXXXXX")
git clone -q --no-hardlinks "$repo" "$work/src"
git -C "$work/src" checkout -q "$commit"
export CCACHE_DIR="$work/ccache"     # empty: nothing is reused from earlier builds
export CI=true
echo "Clean .ci/run of ${commit:0:10} on cores $cores in $work/src"
TIMEFORMAT='== wall %0R s, user %0U s, system %0S s'
status=0
{ time taskset -c "$cores" bash "$work/src/.ci/run" > "$work/src/ci-run.log" 2>&1 </dev/null || status=$?; } 2> "$work/time.txt"
grep -E '^== ' "$work/src/ci-run.log" || true
grep -E 'tests passed|tests failed' "$work/src/ci-run.log" || true
cat "$work/time.txt"
echo "exit $status; log in $work/src/ci-run.log"
exit $status
