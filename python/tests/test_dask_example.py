"""examples/dask/fit_dask.py on a LocalCluster gives qvex-fit's table."""

import os
import subprocess
import sys

import pytest

from conftest import EXAMPLES, qvex_fit

pytest.importorskip("distributed")


def test_local_cluster_table_equals_qvex_fit(example, tmp_path):
    folder = example("series")
    _, expected, _ = qvex_fit(folder, "--vary", "2,3", "--stats", "--quiet",
                              "--data-list", "files.txt")
    script = EXAMPLES / "dask" / "fit_dask.py"
    run = subprocess.run([sys.executable, str(script), "--vary", "2,3", "--stats", "--workers",
                          "2", "--chunk", "5", "--list", "files.txt", "--table", "fits.tsv"],
                         cwd=folder, capture_output=True, text=True, env=dict(os.environ),
                         timeout=600)
    assert run.returncode == 0, run.stderr
    assert (folder / "fits.tsv").read_text() == expected


def test_made_files_fit(tmp_path):
    script = EXAMPLES / "dask" / "make_files.py"
    subprocess.run([sys.executable, str(script), "3", str(tmp_path / "many")], check=True)
    names = (tmp_path / "many" / "files.txt").read_text().split()
    assert names == ["decay_00001.dat", "decay_00002.dat", "decay_00003.dat"]
    (tmp_path / "many" / "qvex.ini").write_bytes((EXAMPLES / "series" / "qvex.ini").read_bytes())
    status, table, _ = qvex_fit(tmp_path / "many", "--vary", "2,3", "--quiet",
                                "--data-list", "files.txt")
    rows = table.splitlines()[1:]
    assert status == 0 and len(rows) == 3 and all("\tconverged\t" in r for r in rows)
