#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, if missing.
# Usage: scripts/install-deps.sh [--fuzz]   (--fuzz adds clang for libFuzzer)
# librsvg2-bin and poppler-utils are for the tests, which rasterise the
# plot's SVG and PDF as common renderers draw them; time (/usr/bin/time) is
# for bench/time_density.sh's and bench/density_memory.sh's peak memory, and
# procps (pgrep) for the latter's. The Python package's build by pip
# and `python3 -m build` needs python3-setuptools, python3-wheel,
# python3-pip, python3-venv and python3-build; mypy checks its types; tqdm,
# xarray, rioxarray, rasterio and geopandas are its optional companions (not
# python3-ipywidgets: Debian 12's version 6 makes a notebook bar that
# Jupyter cannot read, so tqdm's text bar serves), and jupyter-nbconvert with
# python3-ipykernel runs its example notebook. knitr, rmarkdown and pandoc
# build the R package's vignette. clang-format holds the C++ sources to
# .clang-format in the tests (scripts/check-format.sh). qgis, python3-qgis and
# qgis-providers (its GDAL and OGR providers) are for the QGIS plugin's
# tests alone, which run it headless with qgis_process and skip without
# them; xvfb runs QGIS's windows for the plugin's pictures
# (scripts/qgis-screenshots.sh). The build and the rest of the suite need
# none of them.
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libutf8proc-dev libcairo2-dev fonts-dejavu-core libexpat1-dev dpkg-dev file
          librsvg2-bin poppler-utils time procps clang-format
          libgdal-dev gdal-bin openmpi-bin libopenmpi-dev iproute2
          pybind11-dev python3-pybind11 python3-dev python3-numpy python3-gdal
          python3-matplotlib python3-pytest
          python3-setuptools python3-wheel python3-pip python3-venv python3-build mypy
          python3-tqdm python3-xarray python3-rioxarray python3-rasterio
          python3-geopandas jupyter-nbconvert python3-ipykernel
          r-base-dev r-cran-rcpp r-cran-terra r-cran-sf r-cran-testthat r-cran-withr
          r-cran-knitr r-cran-rmarkdown pandoc
          qgis python3-qgis qgis-providers xvfb)
if [[ "${1:-}" == "--fuzz" ]]; then packages+=(clang libclang-rt-14-dev); fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
