#!/usr/bin/env bash
# Checks what a user installs from a build folder: `cmake --install` into a
# temporary prefix, and the Debian package `cpack -G DEB` makes. Every
# program installed must run from there (its -h prints its usage and exits
# 0) and have its manual page; the package must declare the libraries the
# programs need, the plot's font and (recommended) mpirun, and its unpacked
# programs must run too.
# Usage: scripts/check-install.sh BUILD-DIR
set -euo pipefail
build=$(cd "$1" && pwd)
repo=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "check-install: $*" >&2
  exit 1
}

# Runs every program under ROOT/bin with -h and checks its manual page.
check_tree() {  # root
  local root=$1 programs=0
  for program in "$root"/bin/*; do
    local name
    name=$(basename "$program")
    programs=$((programs + 1))
    local usage
    usage=$("$program" -h 2>&1) || fail "$program -h failed: $usage"
    [[ "$usage" == "Usage of $program:"* ]] || fail "$program -h printed: $usage"
    [[ -f "$root/share/man/man1/$name.1" ]] || fail "no manual page $root/share/man/man1/$name.1"
    if command -v man >/dev/null; then
      man -l --warnings=w "$root/share/man/man1/$name.1" >/dev/null 2>"$scratch/man.err" ||
        fail "the manual page of $name does not format"
      [[ ! -s "$scratch/man.err" ]] || fail "the manual page of $name: $(cat "$scratch/man.err")"
    fi
  done
  [[ $programs -gt 0 ]] || fail "nothing installed in $root/bin"
  echo "check-install: $programs programs run from $root, each with its manual page"
  check_raster "$root"
  check_python "$root"
}

# With GDAL, random_move_density opens its GDAL module from the installed
# library folder for -raster, and writes a GeoTIFF through it.
check_raster() {  # root
  local root=$1
  grep -q '^RM_GIS:BOOL=ON' "$build/CMakeCache.txt" || return 0
  [[ -f "$root/lib/random_move/random_move_density_gdal.so" ]] ||
    fail "no random_move_density_gdal.so in $root/lib/random_move"
  local said
  said=$("$root/bin/random_move_density" -raster "$repo/examples/landscape.tif" \
    -points "$repo/examples/sites.geojson" -num_of_point 1 -num_of_move 10 -shift_size 10 \
    -seed 1 -out "$scratch/visits.tif" 2>&1) ||
    fail "random_move_density -raster does not run from $root: $said"
  [[ -s "$scratch/visits.tif" ]] || fail "random_move_density -raster wrote no GeoTIFF"
  rm -f "$scratch/visits.tif"
  echo "check-install: random_move_density -raster loads its GDAL module from $root/lib/random_move"
}

# When the Python package is built, it is installed on the prefix's Python
# path (its Python files, py.typed and the compiled random_move._core) and
# imports from there with Debian's Python, its help reading well.
check_python() {  # root
  local root=$1
  grep -q '^RM_PYTHON:BOOL=ON' "$build/CMakeCache.txt" || return 0
  local python folder
  python=$(sed -n 's/^RM_PYTHON_EXECUTABLE:FILEPATH=//p' "$build/CMakeCache.txt")
  folder=$(sed -n 's/^RM_PYTHON_INSTALL_DIR:PATH=//p' "$build/CMakeCache.txt")
  ls "$root/$folder"/random_move/_core.*.so >/dev/null 2>&1 ||
    fail "no compiled random_move._core in $root/$folder"
  for file in __init__.py py.typed; do
    [[ -f "$root/$folder/random_move/$file" ]] || fail "no random_move/$file in $root/$folder"
  done
  local docs
  docs=$(cd "$scratch" && PYTHONPATH="$root/$folder" "$python" -c \
    'import random_move; print(random_move.__file__); help(random_move)' 2>&1) ||
    fail "the Python module does not import from $root/$folder: $docs"
  [[ "$docs" == "$root/$folder/random_move/__init__.py"* ]] ||
    fail "random_move imported from elsewhere: $docs"
  for name in read_matrix read_starts add_frame read_trajectories density walk random_starts; do
    [[ "$docs" == *"$name("* ]] || fail "help(random_move) does not show $name"
  done
  echo "check-install: the Python module imports from $root/$folder"
  check_qgis_plugin "$root"
}

# The QGIS plugin goes with the module: the folder qgis/random_move/ (its
# Python files, metadata.txt and the licence) where QGIS finds the system's
# plugins, the same files scripts/qgis-plugin-zip.sh zips.
check_qgis_plugin() {  # root
  local root=$1 folder
  folder=$(sed -n 's/^RM_QGIS_PLUGIN_DIR:PATH=//p' "$build/CMakeCache.txt")
  local installed=$root/$folder/random_move
  [[ -f "$installed/metadata.txt" ]] || fail "no QGIS plugin in $installed"
  grep -q '^qgisMinimumVersion=3.22$' "$installed/metadata.txt" ||
    fail "$installed/metadata.txt does not ask for QGIS 3.22"
  local expected listed
  expected=$(cd "$repo/qgis/random_move" && ls ./*.py metadata.txt | sed 's|^\./||'; echo LICENSE)
  listed=$(cd "$installed" && ls | grep -v __pycache__)
  [[ "$(sort <<<"$expected")" == "$(sort <<<"$listed")" ]] ||
    fail "the QGIS plugin in $installed holds $(echo $listed), not $(echo $expected)"
  "$repo/scripts/qgis-plugin-zip.sh" "$scratch/plugin.zip" >/dev/null
  listed=$(/usr/bin/python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' \
    "$scratch/plugin.zip")
  [[ "$(sort <<<"$listed")" == "$(sed 's|^|random_move/|' <<<"$expected" | sort)" ]] ||
    fail "the plugin's zip holds $(echo $listed)"
  echo "check-install: the QGIS plugin is in $installed, and its zip holds the same files"
}

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
check_tree "$scratch/prefix"
# The installed set is the built set: both programs when the plot is built.
if grep -q '^RM_PLOT:BOOL=ON' "$build/CMakeCache.txt"; then
  [[ -x "$scratch/prefix/bin/random_move_plot" ]] || fail "random_move_plot is not installed"
fi

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/deb" \
  >"$scratch/cpack.log" 2>&1) || fail "cpack failed: $(cat "$scratch/cpack.log")"
package=$(ls "$scratch"/deb/*.deb)
depends=$(dpkg-deb -f "$package" Depends)
[[ "$depends" == *libc6* ]] || fail "$package declares no library dependencies: '$depends'"
if [[ -x "$scratch/prefix/bin/random_move_plot" ]]; then
  [[ "$depends" == *libcairo2* ]] || fail "$package does not declare cairo: '$depends'"
fi
if grep -q '^RM_PYTHON:BOOL=ON' "$build/CMakeCache.txt"; then
  [[ "$depends" == *python3-numpy* ]] || fail "$package does not declare numpy: '$depends'"
fi
# What the programs need at run time besides libraries: the plot's font, and
# mpirun for random_move_mpi (recommended, since the rest run without it).
recommends=$(dpkg-deb -f "$package" Recommends)
if [[ -x "$scratch/prefix/bin/random_move_plot" ]]; then
  [[ ", $depends," == *", fonts-dejavu-core,"* ]] ||
    fail "$package does not depend on the plot's font fonts-dejavu-core: '$depends'"
fi
if [[ -x "$scratch/prefix/bin/random_move_mpi" ]]; then
  [[ "$recommends" == *openmpi-bin* ]] ||
    fail "$package does not recommend openmpi-bin for random_move_mpi: '$recommends'"
  [[ "$depends" != *openmpi-bin* ]] || fail "$package depends on openmpi-bin: '$depends'"
fi
dpkg-deb -x "$package" "$scratch/unpacked"
# The licence, where Debian keeps a package's.
cmp -s "$repo/LICENSE" "$scratch/unpacked/usr/share/doc/random-move/copyright" ||
  fail "$package has no share/doc/random-move/copyright holding LICENSE"
check_tree "$scratch/unpacked/usr"
if grep -q '^RM_PYTHON:BOOL=ON' "$build/CMakeCache.txt"; then
  [[ -f "$scratch/unpacked/usr/share/qgis/python/plugins/random_move/metadata.txt" ]] ||
    fail "$package does not put the QGIS plugin in /usr/share/qgis/python/plugins/random_move"
  [[ "$(dpkg-deb -f "$package" Suggests)" == *qgis* ]] || fail "$package does not suggest qgis"
  # Where QGIS is installed, the unpacked plugin loads the unpacked module
  # and lists its algorithms (qgis_process.bin: see qgis/plugin_test.py).
  if [[ -x /usr/bin/qgis_process.bin ]]; then
    mkdir -m 700 "$scratch/qgis-home"
    listed=$(HOME="$scratch/qgis-home" XDG_RUNTIME_DIR="$scratch/qgis-home" \
      QT_QPA_PLATFORM=offscreen QGIS_PLUGINPATH="$scratch/unpacked/usr/share/qgis/python/plugins" \
      PYTHONPATH="$scratch/unpacked/usr/lib/python3/dist-packages" PYTHONDONTWRITEBYTECODE=1 \
      sh -c '/usr/bin/qgis_process.bin plugins enable random_move >/dev/null 2>&1 &&
             /usr/bin/qgis_process.bin list 2>&1')
    [[ "$listed" == *random_move:visit_density* ]] ||
      fail "QGIS does not list the unpacked plugin's algorithms: $listed"
    echo "check-install: QGIS loads the packaged plugin and lists its algorithms"
  fi
fi
echo "check-install: $(basename "$package") depends on $depends${recommends:+; recommends $recommends}"
