"""Shared fixtures: the built qvex-fit, and copies of the examples to work in."""

import json
import os
import pathlib
import shutil
import subprocess

import pytest

SOURCE_DIR = pathlib.Path(os.environ.get("QVEX_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
BINARY_DIR = pathlib.Path(os.environ.get("QVEX_BINARY_DIR", SOURCE_DIR / "build"))
QVEX_FIT = BINARY_DIR / "bin" / "qvex-fit"
EXAMPLES = SOURCE_DIR / "examples"


@pytest.fixture
def example(tmp_path):
    """A fresh copy of an example folder: example("peaks") is its path."""

    def copy(name):
        target = tmp_path / name
        shutil.copytree(EXAMPLES / name, target)
        return target

    return copy


def qvex_fit(folder, *args, check=True):
    """Runs qvex-fit in `folder`; returns (exit status, stdout, stderr)."""
    run = subprocess.run([str(QVEX_FIT), *args], cwd=folder, capture_output=True, text=True)
    if check and run.returncode != 0:
        raise AssertionError("qvex-fit %s failed: %s" % (" ".join(args), run.stderr))
    return run.returncode, run.stdout, run.stderr


def qvex_fit_json(folder, *args):
    """qvex-fit --json --stats: the result as a dict (numbers read exactly)."""
    return json.loads(qvex_fit(folder, "--json", "--stats", "--quiet", *args)[1])
