#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*_fuzz.cpp) with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer, and runs each for a bounded time on a
# scratch copy of its seeds in fuzz/corpus/<target>/, two at a time. A
# crash, a sanitizer report, a mismatch with a target's reference or a hang
# fails the run; the input that caused it is left in
# fuzz/corpus-work/<target>/ beside the target's log.
# Usage: scripts/fuzz.sh [seconds per target, default 60] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --fuzz
seconds=${1:-60}
shift || true
build=build/fuzz
work=fuzz/corpus-work

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRM_FUZZ=ON -DRM_TESTS=OFF -DRM_PLOT=OFF -DRM_GIS=OFF -DRM_MPI=OFF >/dev/null
ninja -C "$build" fuzz_targets

if [[ $# -gt 0 ]]; then
  targets=("$@")
else
  targets=()
  for source in fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

# A report of undefined behaviour ends the run like a crash does.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=detect_leaks=1

run_target() {  # target
  local target=$1 dir="$work/$1"
  rm -rf "$dir"
  mkdir -p "$dir/corpus"
  cp fuzz/corpus/"$target"/* "$dir/corpus/"
  if "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=4096 -print_final_stats=1 -artifact_prefix="$dir/" "$dir/corpus" \
      >"$dir/log" 2>&1; then
    echo "$target: passed, $(grep -m1 -o 'Done [0-9]* runs' "$dir/log" || echo 'no run count')"
  else
    echo "$target: FAILED (log and input in $dir/)"
    local report='runtime error|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)'
    grep -E -m1 -A1 'MISMATCH' "$dir/log" || grep -E -m1 -A8 "$report" "$dir/log" ||
      tail -n 20 "$dir/log"
    return 1
  fi
}

failed=0
running=0
for target in "${targets[@]}"; do
  if [[ $running -ge 2 ]]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
while [[ $running -gt 0 ]]; do
  wait -n || failed=1
  running=$((running - 1))
done
if [[ $failed -ne 0 ]]; then
  echo "fuzzing found a fault"
  exit 1
fi
echo "every fuzz target passed"
