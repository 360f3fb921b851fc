"""examples/first_study.ipynb, executed as a user runs it (jupyter
nbconvert --execute) in a kernel that imports this build's package: every
cell runs, and its figure is drawn."""
import base64
import json
import os
import shutil
import subprocess

import pytest

import random_move
from conftest import SOURCE_DIR

NOTEBOOK = os.path.join(SOURCE_DIR, "examples", "first_study.ipynb")


def test_the_example_notebook_runs_and_draws_its_figure(tmp_path):
    if shutil.which("jupyter-nbconvert") is None:
        pytest.skip("jupyter-nbconvert is not installed (Debian: jupyter-nbconvert)")
    if subprocess.run(["/usr/bin/python3", "-c", "import ipykernel"]).returncode != 0:
        pytest.skip("no Python kernel (Debian: python3-ipykernel)")
    package_root = os.path.dirname(os.path.dirname(os.path.abspath(random_move.__file__)))
    environment = dict(os.environ, PYTHONPATH=package_root,
                       RM_EXAMPLES=os.path.join(SOURCE_DIR, "examples"),
                       JUPYTER_RUNTIME_DIR=str(tmp_path / "runtime"), HOME=str(tmp_path))
    subprocess.run(["jupyter-nbconvert", "--to", "notebook", "--execute",
                    "--ExecutePreprocessor.timeout=120", "--output-dir", str(tmp_path), NOTEBOOK],
                   check=True, capture_output=True, env=environment, cwd=tmp_path)
    with open(tmp_path / "first_study.ipynb") as executed:
        cells = json.load(executed)["cells"]
    outputs = [o for c in cells if c["cell_type"] == "code" for o in c["outputs"]]
    assert not [o for o in outputs if o["output_type"] == "error"]
    pictures = [o["data"]["image/png"] for o in outputs if "image/png" in o.get("data", {})]
    assert len(pictures) == 1
    picture = tmp_path / "figure.png"
    picture.write_bytes(base64.b64decode(pictures[0]))
    import matplotlib.image
    import numpy as np
    pixels = matplotlib.image.imread(str(picture))
    assert pixels.shape[1] > 2 * pixels.shape[0] > 400
    assert np.unique(pixels.reshape(-1, pixels.shape[2]), axis=0).shape[0] > 100  # drawn
    texts = "".join("".join(o.get("text", "")) + "".join(o.get("data", {}).get("text/plain", ""))
                    for o in outputs)
    assert "2026" in texts
