#!/usr/bin/env bash
# Builds and runs every test: a release build with warnings as errors, then
# its install and Debian package, the R package's R CMD check, and the whole
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
#
# Each build, test run and check writes its output to build/test-logs/; on
# the terminal stay a line as each step begins, the output of whatever
# failed, every skipped test with its reason, then one line per
# configuration and last "N passed, N failed, N skipped". The exit status is
# 0 only when nothing failed.
#
# Then ThreadSanitizer, on the tests that run code on several threads (the
# rest gain nothing from it, and it slows every test several times over):
# those of the label `threads`, which rm_folder_library's THREADED gives a
# folder's test program (CMakeLists.txt) and e2e/ gives its programs' runs.
# A new test in a labelled program runs under it without a word here.
# The MPI layer, the plot, the GIS bridge and the Python module are not built
# for it: Open MPI, cairo, GDAL and Python are not built with
# ThreadSanitizer, which cannot see how their threads synchronise. Their
# threads of our own are those of the pool and the trajectory reader, which
# the tests above cover.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
logs=build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
summaries=()
passed=0 failed=0 skipped=0

# Adds a "NAME: N passed, N failed, N skipped" line to the totals.
count() {  # summary-line
  summaries+=("$1")
  local numbers
  numbers=$(sed -E 's/.*: ([0-9]+) passed, ([0-9]+) failed, ([0-9]+) skipped$/\1 \2 \3/' <<<"$1")
  read -r p f s <<<"$numbers"
  passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s))
}

# A step that is not a test suite counts as one check; its log's end shows
# when it fails.
check() {  # name command...
  local name=$1
  shift
  echo "== $name"
  if "$@" >"$logs/$name.log" 2>&1; then
    count "$name: 1 passed, 0 failed, 0 skipped"
  else
    echo "FAILED $name (the end of $logs/$name.log):"
    tail -n 40 "$logs/$name.log" | sed 's/^/  /'
    count "$name: 0 passed, 1 failed, 0 skipped"
  fi
}

run_suite() {  # name build-dir ctest-label cmake-args...
  local name=$1 dir=$2 label=$3
  shift 3
  echo "== $name: building in $dir"
  if ! { cmake -S . -B "$dir" -G Ninja -DRM_WERROR=ON "$@" && ninja -C "$dir"; } \
      >"$logs/$name-build.log" 2>&1; then
    echo "FAILED $name: the build (the end of $logs/$name-build.log):"
    tail -n 40 "$logs/$name-build.log" | sed 's/^/  /'
    count "$name: 0 passed, 1 failed, 0 skipped"
    return
  fi
  echo "== $name: testing"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" ${label:+-L "$label"} \
    >"$logs/$name-tests.log" 2>&1 || true
  local lines
  lines=$(scripts/test-summary.sh "$name" "$logs/$name-tests.log" "$dir")
  grep -v "^$name: [0-9]* passed" <<<"$lines" || true
  count "$(tail -n 1 <<<"$lines")"
}

run_suite release build/test-release "" -DCMAKE_BUILD_TYPE=Release
check install scripts/check-install.sh build/test-release
# The R package: its tarball, made with the engine sources it needs, passes
# R CMD check; its tests compare a seeded run with this build's programs.
check r-package env RM_BUILD_DIR="$PWD/build/test-release" scripts/r-package.sh --check
run_suite asan-ubsan build/test-asan "" -DCMAKE_BUILD_TYPE=Debug -DRM_SANITIZE=address,undefined
# The abort ends the process with its workers still running, by design.
TSAN_OPTIONS="halt_on_error=1 report_thread_leaks=0" run_suite tsan build/test-tsan threads \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRM_SANITIZE=thread -DRM_PLOT=OFF -DRM_GIS=OFF -DRM_MPI=OFF -DRM_PYTHON=OFF

echo
printf '%s\n' "${summaries[@]}"
if [[ $skipped -gt 0 ]]; then
  echo "(a skipped test is one this machine or build cannot run: its \"skipped\" line above"
  echo "says what was not tested, and why)"
fi
echo "$passed passed, $failed failed, $skipped skipped"
[[ $failed -eq 0 ]]
