#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (preset "fuzz") and runs
# one target, or every target in turn, for a number of seconds each:
#
#   scripts/fuzz.sh [target|all] [seconds] [libFuzzer options...]
#
# A target is named as its folder under fuzz/corpus/ (e.g. "xml"). New
# inputs the fuzzer finds are kept in build/fuzz-work/<target>/corpus, and
# inputs that crash a target in build/fuzz-work/<target>/crashes; nothing is
# written into the repository. Copy a crashing input to fuzz/crashes/<target>/
# (once the reader is fixed) to have the tests replay it.
#
# Each target runs in libFuzzer's fork mode, so a crash, leak, timeout or
# running out of memory is kept and the run goes on for the whole time; the
# script exits non-zero when any of them left an input. M4TR_FUZZ_JOBS sets
# the number of fuzzing processes per target (1 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-all}
seconds=${2:-60}
shift $(( $# > 2 ? 2 : $# ))

# libFuzzer comes with clang's runtime libraries; on Debian they are a
# package of their own.
probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
probe() {
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe_dir/p.cpp"
  command -v clang++ >/dev/null && clang++ -fsanitize=fuzzer,address,undefined "$probe_dir/p.cpp" -o "$probe_dir/p" 2>/dev/null
}
if ! probe; then
  echo "Installing clang and its libFuzzer runtime"
  "$(dirname "$0")/apt-ensure.sh" clang libclang-rt-dev
  probe || { echo "clang cannot link a libFuzzer program" >&2; exit 1; }
fi

scripts/install-deps.sh
cmake --preset fuzz
cmake --build --preset fuzz

if [ "$target" = all ]; then
  targets=()
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
else
  [ -d "fuzz/corpus/$target" ] || { echo "no fuzz target '$target' (see fuzz/corpus/)" >&2; exit 2; }
  targets=("$target")
fi

jobs=${M4TR_FUZZ_JOBS:-1}
# The inputs the fuzzer kept for a finding since the marker was touched (an
# input found again replaces its file); slow-unit-* are not findings.
findings() {
  find "$1" -maxdepth 1 -type f -newer "$2" \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l
}

# Options a target gets before the caller's (a caller's later option of the
# same name wins). script_run: every statement of a script becomes a dozen
# host variables, so an input costs in proportion to its length; grown to the
# 4 KB of the deep seeds, inputs ran four times slower than within 1600
# bytes, which still reach the interpreter's own limit (256 levels of nested
# 'if' take 1.3 KB, of nested calls 1.6 KB: the seeds deep_if_short and
# deep_not_short).
target_options() {
  case $1 in
    script_run) echo -max_len=1600 ;;
  esac
}

status=0
for t in "${targets[@]}"; do
  work="build/fuzz-work/$t"
  mkdir -p "$work/corpus" "$work/crashes"
  touch "$work/started"
  echo "== fuzz_$t for ${seconds}s"
  # The first folder receives the new inputs; the repository's folders are
  # only read. In fork mode a finding does not stop the run; the exit code
  # tells no more than that the last job failed, the kept inputs tell which.
  code=0
  # shellcheck disable=SC2046 # the target's options are single words
  "build/fuzz/fuzz/fuzz_$t" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$work/crashes/" $(target_options "$t") "$@" "$work/corpus" "fuzz/corpus/$t" "fuzz/crashes/$t" || code=$?
  found=$(findings "$work/crashes" "$work/started")
  if [ "$found" -gt 0 ]; then
    echo "fuzz_$t found $found crashing input(s): see $work/crashes/" >&2
    status=1
  elif [ "$code" -ne 0 ]; then
    echo "fuzz_$t stopped with exit code $code" >&2
    status=1
  fi
done
exit $status
