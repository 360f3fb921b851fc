"""The package as Python users install it, from a copy of the clone: `pip
install .` into a virtual environment (with Debian's packages seen through
--system-site-packages, since nothing else can be had here, and so
--no-build-isolation), and `python3 -m build --wheel`, whose wheel declares
numpy and installs into a fresh virtual environment. Each imports and walks
from outside the clone. One CMake build serves both (about a minute)."""
import os
import shutil
import subprocess
import sys
import zipfile

import pytest

from conftest import SOURCE_DIR

pytestmark = pytest.mark.skipif(
    "asan" in os.environ.get("LD_PRELOAD", ""),
    reason="the sanitizer build preloads its runtime, which pip's compilers must not get")

CHECK = """
import sys, numpy as np, random_move
assert random_move.__file__.startswith(sys.prefix), random_move.__file__
visits = random_move.density(random_move.add_frame(np.ones((3, 3))), [[1, 1]], 100, 10, seed=1)
assert visits.sum() == 101 and visits.seed == 1
print(random_move.__file__)
"""


def need(module):
    if subprocess.run([sys.executable, "-c", f"import {module}"],
                      capture_output=True).returncode != 0:
        pytest.skip(f"{sys.executable} has no {module} (Debian: python3-{module})")


def run(args, cwd):
    done = subprocess.run(args, cwd=cwd, capture_output=True, text=True,
                          env=dict(os.environ, PYTHONPATH="", CMAKE_BUILD_PARALLEL_LEVEL="6"))
    assert done.returncode == 0, f"{args}:\n{done.stdout[-3000:]}\n{done.stderr[-3000:]}"
    return done.stdout


def clone_copy(folder):
    """The files git tracks (and those not yet committed), without any build."""
    listed = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard"],
                            cwd=SOURCE_DIR, capture_output=True, text=True)
    if listed.returncode != 0:
        pytest.skip("the source folder is not a git clone")
    for name in listed.stdout.splitlines():
        source = os.path.join(SOURCE_DIR, name)
        if os.path.isfile(source):
            os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
            shutil.copy2(source, os.path.join(folder, name))


def venv(folder):
    run([sys.executable, "-m", "venv", "--system-site-packages", str(folder)], folder.parent)
    return str(folder / "bin" / "python")


def test_pip_install_and_a_wheel_into_virtual_environments(tmp_path):
    for module in ("venv", "pip", "setuptools", "wheel", "build", "pybind11"):
        need(module)
    clone = tmp_path / "clone"
    clone_copy(clone)

    python = venv(tmp_path / "pip-env")
    run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index", "."], clone)
    assert run([python, "-c", CHECK], tmp_path).startswith(str(tmp_path / "pip-env"))

    run([sys.executable, "-m", "build", "--wheel", "--no-isolation", "--outdir",
         str(tmp_path / "dist")], clone)
    [wheel] = os.listdir(tmp_path / "dist")
    with zipfile.ZipFile(tmp_path / "dist" / wheel) as packed:
        names = packed.namelist()
        info = next(n for n in names if n.endswith(".dist-info/METADATA"))
        metadata = packed.read(info).decode()
    assert "Requires-Dist: numpy\n" in metadata and "License: MIT\n" in metadata
    assert "random_move/py.typed" in names and any(n.endswith(".dist-info/LICENSE") for n in names)
    assert any(n.startswith("random_move/_core.") for n in names)

    python = venv(tmp_path / "wheel-env")
    run([python, "-m", "pip", "install", "--no-index", str(tmp_path / "dist" / wheel)], tmp_path)
    assert run([python, "-c", CHECK], tmp_path).startswith(str(tmp_path / "wheel-env"))
