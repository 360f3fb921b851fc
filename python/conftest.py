"""Fixtures shared by the module's tests: the built programs, to compare the
module's results and error texts with theirs, and small input files."""
import os
import re
import subprocess

import pytest

BUILD_DIR = os.environ.get("RM_BUILD_DIR", "")
SOURCE_DIR = os.environ.get("RM_SOURCE_DIR", os.path.dirname(os.path.dirname(__file__)))

# The fatal stop's line: local date and time, then the error's text.
FATAL_LINE = re.compile(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d (.*)\n$", re.S)


def program(name):
    """The path of a built program; the test is skipped if it was not built."""
    folders = {"random_move": "", "random_move_plot": "plot",
               "random_move_density": "density", "random_move_gis": "gis"}
    path = os.path.join(BUILD_DIR, folders.get(name, ""), name)
    if not os.access(path, os.X_OK):
        pytest.skip(f"{name} is not built")
    return path


def fatal_text(args, cwd):
    """Runs a program that must make its fatal stop and returns the error's
    text, as the module's exception must carry it."""
    run = subprocess.run(args, cwd=cwd, capture_output=True, text=True)
    assert run.returncode == 1, run.stderr
    match = FATAL_LINE.match(run.stderr)
    assert match, run.stderr
    return match.group(1)


@pytest.fixture
def write(tmp_path):
    """write(name, text) puts a file in the test's folder and returns its path."""
    def put(name, text):
        path = tmp_path / name
        path.write_bytes(text.encode() if isinstance(text, str) else text)
        return str(path)
    return put
