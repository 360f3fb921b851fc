#!/usr/bin/env bash
# Builds and runs every test: a release build with warnings as errors, then
# its install and Debian package, the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the walk's tests
# and the thread pool's readers under ThreadSanitizer (not the MPI layer's).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

run_suite() {  # build-dir ctest-filter cmake-args...
  local dir=$1 filter=$2
  shift 2
  cmake -S . -B "$dir" -G Ninja -DRM_WERROR=ON "$@" >/dev/null
  ninja -C "$dir"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" ${filter:+-R "$filter"}
}

run_suite build/test-release "" -DCMAKE_BUILD_TYPE=Release
scripts/check-install.sh build/test-release
run_suite build/test-asan "" -DCMAKE_BUILD_TYPE=Debug -DRM_SANITIZE=address,undefined
# The abort ends the process with its workers still running, by design.
TSAN_OPTIONS="halt_on_error=1 report_thread_leaks=0" run_suite build/test-tsan "Walk|Generator|MovePoints|Shift|FullDisk|RunPieces|Pieces|EveryThreadCount|ReadMatrixFd" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRM_SANITIZE=thread -DRM_PLOT=OFF -DRM_GIS=OFF -DRM_MPI=OFF -DRM_PYTHON=OFF
