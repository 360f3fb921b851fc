#!/usr/bin/env bash
# Builds and runs every test: a release build with warnings as errors, then
# its install and Debian package, the R package's R CMD check, and the whole
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
#
# Then ThreadSanitizer, on the tests that run code on several threads (the
# rest gain nothing from it, and it slows every test several times over). Its
# ctest filter is a list of names; a test runs when its full name holds one:
#   Walk              the walk's tests (WalkTest, WalkDeathTest in movement/;
#                     Walk and Hardening.ExtremeLandscapesWalkOnlyAllowedSteps
#                     in e2e/, which run the ThreadSanitizer build of
#                     random_move) and the density engine's walks
#                     (Seed.RecordedWalksAreTheCountedOnes,
#                     Hooks.AStopEndsTheWalkAndHooksRunOnTheCallingThread)
#   Generator         draws of many threads from the one random sequence
#   Shift             the cell tables (ShiftTable, CellTables) and the walks
#                     at the edges of -shift_size
#   FullDisk          every worker's abort on a full disk (e2e/)
#   RunPieces, Pieces the thread pool (RunPieces, RunPiecesAlongside) and the
#                     readers it runs: files, coordinates and matrices read
#                     in pieces on many threads
#   EveryThreadCount  the probabilities phase on every number of threads
#   ReadMatrixFd      the matrix read from a file, a pipe and a folder
#   ChunkQueue, TrajectoryReader, TrajectoryFile
#                     the trajectory reader's parsing threads
# The MPI layer, the plot, the GIS bridge and the Python module are not built
# for it: Open MPI, cairo, GDAL and Python are not built with
# ThreadSanitizer, which cannot see how their threads synchronise. Their
# threads of our own are those of the pool and the trajectory reader, which
# the tests above cover.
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
# The R package: its tarball, made with the engine sources it needs, passes
# R CMD check; its tests compare a seeded run with this build's programs.
RM_BUILD_DIR="$PWD/build/test-release" scripts/r-package.sh --check
run_suite build/test-asan "" -DCMAKE_BUILD_TYPE=Debug -DRM_SANITIZE=address,undefined
# The abort ends the process with its workers still running, by design.
TSAN_OPTIONS="halt_on_error=1 report_thread_leaks=0" run_suite build/test-tsan "Density|Walk|Generator|Shift|FullDisk|RunPieces|Pieces|EveryThreadCount|ReadMatrixFd|ChunkQueue|TrajectoryReader|TrajectoryFile" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRM_SANITIZE=thread -DRM_PLOT=OFF -DRM_GIS=OFF -DRM_MPI=OFF -DRM_PYTHON=OFF
