#!/bin/sh
# Puts the engine's sources that this package's C++ needs into ENGINE,
# writes src/Makevars to compile them, and copies the shipped example files
# and the pinned results of a seed (e2e/pinned) into inst/extdata and the R
# example script into inst/examples. The sources
# are found by following the quoted includes of src/*.cpp through the
# repository: a header's .cpp comes along with it (tests excepted), and so
# does a source of its folder that has no header of its own and includes it,
# so nothing the package does not use is compiled.
# Usage: tools/stage-engine.sh REPOSITORY PACKAGE [ENGINE]
# ENGINE is PACKAGE/src/engine by default, where a tarball carries the
# sources. An install from the repository's own r/randommove (configure)
# names a new folder outside the package instead: src/Makevars then removes
# it, with the engine's objects and the package's own, once the package's
# library is linked, so that the source tree keeps no copy of the engine.
set -eu
repo=$1
pkg=$2
engine=${3:-$pkg/src/engine}
# R's make knows no header dependencies: objects of an earlier install from
# this folder go too, so that none outlives a change of the engine; so does
# the folder an earlier install from the repository left when it failed.
if [ -f "$pkg/src/Makevars" ]; then
  earlier=$(sed -n 's/^RM_ENGINE = \(\/.*\/randommove-engine\.[A-Za-z0-9]*\)$/\1/p' "$pkg/src/Makevars")
  if [ -n "$earlier" ] && [ "$earlier" != "$engine" ]; then rm -rf "$earlier"; fi
fi
rm -rf "$pkg/src/engine" "$pkg"/src/*.o "$pkg"/src/*.so
mkdir -p "$engine"

includes() {  # the repository headers a file includes: "folder/name.h"
  sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z_]*\/[a-z_0-9/]*\.h\)".*/\1/p' "$1"
}

queue=$(for f in "$pkg"/src/*.cpp; do includes "$f"; done | sort -u)
seen=""
sources=""
while [ -n "$queue" ]; do
  next=""
  for header in $queue; do
    case " $seen " in *" $header "*) continue ;; esac
    seen="$seen $header"
    if [ ! -f "$repo/$header" ]; then
      echo "stage-engine: $header is not in $repo" >&2
      exit 1
    fi
    mkdir -p "$engine/$(dirname "$header")"
    cp "$repo/$header" "$engine/$header"
    next="$next $(includes "$repo/$header")"
    source="${header%.h}.cpp"
    if [ -f "$repo/$source" ]; then
      cp "$repo/$source" "$engine/$source"
      sources="$sources $source"
      next="$next $(includes "$repo/$source")"
    fi
    # A source of the header's folder without a header of its own
    # (connectivity/fate_walk.cpp) implements the headers of its folder it
    # includes.
    for other in "$repo/$(dirname "$header")"/*.cpp; do
      case "$other" in *_test.cpp) continue ;; esac
      [ -f "${other%.cpp}.h" ] && continue
      [ -f "$other" ] || continue
      includes "$other" | grep -qx "$header" || continue
      source="${other#"$repo"/}"
      case " $sources " in *" $source "*) continue ;; esac
      cp "$other" "$engine/$source"
      sources="$sources $source"
      next="$next $(includes "$other")"
    done
  done
  queue=$(echo $next | tr ' ' '\n' | sort -u)
done

# Makevars names the folder from src/: "engine" for the tarball's.
if [ "$engine" = "$pkg/src/engine" ]; then from_src=engine; else from_src=$engine; fi
utf8proc_libs=$(pkg-config --libs libutf8proc 2>/dev/null || echo -lutf8proc)
# GDAL for the band reader (georef/gdal/), Debian's libgdal-dev: the same
# library terra links.
gdal_cflags=""
gdal_libs=""
case " $sources " in
  *" georef/gdal/"*)
    gdal_cflags=$(pkg-config --cflags gdal 2>/dev/null || gdal-config --cflags)
    gdal_libs=$(pkg-config --libs gdal 2>/dev/null || gdal-config --libs)
    ;;
esac
same_rounding="-ffp-contract=off -fno-fast-math"
{
  echo "# Written by tools/stage-engine.sh."
  echo "RM_ENGINE = $from_src"
  echo "CXX_STD = CXX20"
  echo "PKG_CPPFLAGS = -I\$(RM_ENGINE) -DNDEBUG $gdal_cflags"
  echo "PKG_CXXFLAGS = -pthread"
  echo "PKG_LIBS = -pthread $utf8proc_libs $gdal_libs"
  printf "RM_OWN_OBJECTS ="
  for f in "$pkg"/src/*.cpp; do printf ' \\\n  %s' "$(basename "${f%.cpp}").o"; done
  echo
  printf "OBJECTS = \$(RM_OWN_OBJECTS)"
  for s in $(echo $sources | tr ' ' '\n' | sort); do printf ' \\\n  $(RM_ENGINE)/%s' "${s%.cpp}.o"; done
  echo
  # `all` comes first, as R's own makefile's default goal, which the rules
  # below must not become.
  echo
  if [ "$from_src" != engine ]; then
    echo "# The engine's sources and every object go once the library is linked;"
    echo "# R copies the library itself into place after this."
    echo "all: \$(SHLIB)"
    printf '\trm -rf $(RM_ENGINE) $(RM_OWN_OBJECTS)\n'
  else
    echo "all: \$(SHLIB)"
  fi
  # Doubles round one operation at a time, as in the CMake build, whatever
  # R's compiler flags: GCC fuses a multiply and an add where the processor
  # has the instruction (every arm64, an x86-64 built with -march), which
  # changes a cell's slot counts and so a seed's walks. The flag is written
  # into each object's rule, after R's flags, because R CMD check refuses
  # it in PKG_CXXFLAGS as a flag not every compiler knows.
  echo
  for f in "$pkg"/src/*.cpp; do
    o=$(basename "${f%.cpp}")
    printf '%s.o: %s.cpp\n\t$(CXX) $(ALL_CPPFLAGS) $(ALL_CXXFLAGS) %s -c %s.cpp -o $@\n' \
      "$o" "$o" "$same_rounding" "$o"
  done
  for s in $(echo $sources | tr ' ' '\n' | sort); do
    o='$(RM_ENGINE)'/${s%.cpp}
    printf '%s.o: %s.cpp\n\t$(CXX) $(ALL_CPPFLAGS) $(ALL_CXXFLAGS) %s -c %s.cpp -o $@\n' \
      "$o" "$o" "$same_rounding" "$o"
  done
} >"$pkg/src/Makevars"

mkdir -p "$pkg/inst/extdata" "$pkg/inst/examples"
cp "$repo/examples/landscape.tif" "$repo/examples/sites.geojson" "$repo/examples/landscape.txt" \
  "$repo/examples/starts.txt" "$pkg/inst/extdata/"
cp "$repo/examples/density_on_map.R" "$pkg/inst/examples/"
# The results a seed must give (tests/testthat/test-pinned.R).
mkdir -p "$pkg/inst/extdata/pinned"
cp "$repo"/e2e/pinned/*.txt "$pkg/inst/extdata/pinned/"
