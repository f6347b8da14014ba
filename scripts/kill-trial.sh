#!/usr/bin/env bash
# Kills the regeneration of a file-mosaic height field at random moments and
# opens the project again each time, as the program does:
#
#   scripts/kill-trial.sh [trials] [result file]
#
# The project (a height field of 1024² in tiles of 64², generated anew at
# 1536²) is made once by the driver program build/default/tests/kill_trial;
# each trial starts from a fresh copy of it, starts the regeneration, kills
# it (SIGKILL) at a random moment between its start and the time an
# uninterrupted one takes, and opens the project. The opening must give the
# former map (and say so when the switch had begun) or the complete new one,
# and leave no kept file behind once the project is saved. The counts are
# printed as "old N / new N / other N"; with a result file the run's lines
# go there too. The exit code is 1 when any trial ended as "other".
set -euo pipefail
cd "$(dirname "$0")/.."
trials=${1:-100}
result=${2:-}

export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
cmake --preset default >/dev/null
cmake --build --preset default --target kill_trial >/dev/null
driver=build/default/tests/kill_trial

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export M4TR_KILL_TRIAL_DIR="$work/trial"
mkdir -p "$M4TR_KILL_TRIAL_DIR" "$work/tmp"
# The driver's temporary user folders: a killed run cannot remove its own.
export TMPDIR="$work/tmp"

step() { "$driver" --gtest_filter="KillTrial.$1" --gtest_brief=1 2>&1; }
now_ms() { date +%s%3N; }

echo "== making the project"
step MakeProject >"$work/make.log" || { cat "$work/make.log"; exit 1; }
cp -a "$M4TR_KILL_TRIAL_DIR/P" "$work/pristine"
cp "$M4TR_KILL_TRIAL_DIR/old.sum" "$work/old.sum"

fresh() {
  rm -rf "$M4TR_KILL_TRIAL_DIR" "$TMPDIR"
  mkdir -p "$M4TR_KILL_TRIAL_DIR" "$TMPDIR"
  cp -a "$work/pristine" "$M4TR_KILL_TRIAL_DIR/P"
  cp "$work/old.sum" "$M4TR_KILL_TRIAL_DIR/old.sum"
}

# Starts the regeneration in the background; returns once it says it runs.
start_regeneration() {
  "$driver" --gtest_filter=KillTrial.Regenerate --gtest_brief=1 >"$work/regen.log" 2>&1 &
  pid=$!
  until grep -q '^regenerating' "$work/regen.log" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.005
  done
  started=$(now_ms)
}

echo "== timing an uninterrupted regeneration"
fresh
start_regeneration
wait "$pid" || { cat "$work/regen.log"; exit 1; }
span=$(( $(now_ms) - started ))
# A little past the end too: a kill after the last step changes nothing.
span=$(( span + span / 10 + 1 ))
echo "regeneration takes about ${span} ms; killing at random moments within it"

old=0 new=0 other=0
lines=()
for ((i = 1; i <= trials; i++)); do
  fresh
  delay=$(( (RANDOM * 32768 + RANDOM) % span ))
  start_regeneration
  while (( $(now_ms) - started < delay )) && kill -0 "$pid" 2>/dev/null; do
    sleep 0.001
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  ended="killed"
  ! grep -q 'test suite ran' "$work/regen.log" || ended="ended"
  outcome=$(step Open | sed -n 's/^outcome: //p')
  [ -n "$outcome" ] || outcome="other (the opening printed no outcome)"
  case $outcome in
    old*) old=$((old + 1)) ;;
    new*) new=$((new + 1)) ;;
    *) other=$((other + 1)) ;;
  esac
  line=$(printf 'trial %3d: kill at %5d ms (%s): %s' "$i" "$delay" "$ended" "$outcome")
  lines+=("$line")
  echo "$line"
done

summary="old $old / new $new / other $other"
echo "== $summary"
if [ -n "$result" ]; then
  {
    echo "# scripts/kill-trial.sh $trials: regeneration of a 1024² file-mosaic height field (64² tiles) into 1536²,"
    echo "# killed at a random moment within ${span} ms of its start, then the project opened again."
    echo "# $(date -u +%Y-%m-%dT%H:%M:%SZ), $(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
    printf '%s\n' "${lines[@]}"
    echo "$summary"
  } >"$result"
fi
[ "$other" -eq 0 ]
