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

status=0
for t in "${targets[@]}"; do
  work="build/fuzz-work/$t"
  mkdir -p "$work/corpus" "$work/crashes"
  echo "== fuzz_$t for ${seconds}s"
  # The first folder receives the new inputs; the repository's folders are
  # only read.
  if ! "build/fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$work/crashes/" "$@" "$work/corpus" "fuzz/corpus/$t" "fuzz/crashes/$t"; then
    echo "fuzz_$t found a crash: see $work/crashes/" >&2
    status=1
  fi
done
exit $status
