#!/usr/bin/env bash
# Makes the R package's source tarball: copies r/randommove to
# build/r/randommove, puts the engine sources it needs there
# (r/randommove/tools/stage-engine.sh), and runs R CMD build in build/r,
# which builds the vignette (knitr, rmarkdown and pandoc).
# With --check, runs R CMD check --no-manual on the tarball too, and fails
# on an ERROR or a WARNING.
# Usage: scripts/r-package.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
out=$repo/build/r
rm -rf "$out"
mkdir -p "$out"
cp -R r/randommove "$out/randommove"
rm -rf "$out/randommove/src/engine" "$out/randommove/src/Makevars" \
  "$out/randommove/inst/extdata" "$out/randommove"/src/*.o "$out/randommove"/src/*.so
sh r/randommove/tools/stage-engine.sh "$repo" "$out/randommove"
cd "$out"
export MAKEFLAGS="-j${RM_R_JOBS:-4}"
R CMD build randommove >build.log 2>&1 || { cat build.log; exit 1; }
tarball=$(ls randommove_*.tar.gz)
echo "$out/$tarball"
if [[ "${1:-}" == "--check" ]]; then
  # The tests' own checks need no network; the CRAN-only ones are off.
  _R_CHECK_FORCE_SUGGESTS_=false R CMD check --no-manual "$tarball" >check.log 2>&1 || true
  if grep -E "^\* checking .*\.\.\. (ERROR|WARNING)|^Status: .*(ERROR|WARNING)" check.log; then
    cat check.log
    for log in randommove.Rcheck/00install.out randommove.Rcheck/tests/testthat.Rout.fail; do
      [[ -f $log ]] && tail -n 60 "$log"
    done
    exit 1
  fi
  grep -E "^Status:" check.log
fi
