#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Exits non-zero when
# any test fails. Window tests (label "gui") run under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")"
preset=${1:-default}
scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
jobs=$(nproc)
status=0
ctest --preset "$preset" -LE gui -j "$jobs" || status=1
if ctest --preset "$preset" -L gui -N | grep -q 'Total Tests: [1-9]'; then
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset "$preset" -L gui -j 2 || status=1
fi
exit $status
