#!/usr/bin/env bash
# Makes the QGIS plugin's zip for QGIS's Plugins > Manage and Install
# Plugins > Install from ZIP: the folder random_move/ with the plugin's
# Python files, metadata.txt and the licence, as the Debian package installs
# it. The plugin calls the Python module random_move, which the zip does not
# hold: install the Debian package, or start QGIS with PYTHONPATH set to a
# build's python folder (docs/qgis.md).
# Usage: scripts/qgis-plugin-zip.sh [OUT.zip]   (default: build/random_move-qgis.zip)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$repo/build/random_move-qgis.zip}
mkdir -p "$(dirname "$out")"
/usr/bin/python3 - "$repo" "$out" <<'PYTHON'
import glob, os, sys, zipfile
repo, out = sys.argv[1], sys.argv[2]
folder = os.path.join(repo, "qgis", "random_move")
files = sorted(glob.glob(os.path.join(folder, "*.py"))) + [os.path.join(folder, "metadata.txt")]
# Written under a temporary name and renamed when complete.
temporary = os.path.join(os.path.dirname(os.path.abspath(out)),
                         f".{os.path.basename(out)}.{os.getpid()}.tmp")
try:
    with zipfile.ZipFile(temporary, "w", zipfile.ZIP_DEFLATED) as archive:
        for path in files:
            archive.write(path, "random_move/" + os.path.basename(path))
        archive.write(os.path.join(repo, "LICENSE"), "random_move/LICENSE")
    os.replace(temporary, out)
except BaseException:
    if os.path.exists(temporary):
        os.remove(temporary)
    raise
print(out)
PYTHON
