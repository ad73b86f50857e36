"""fit_many gives qvex-fit's many-files table, row for row."""

import os

import numpy as np
import pytest

import quorvex
from quorvex.many import parse_table
from conftest import qvex_fit


@pytest.mark.parametrize("jobs,chain", [(1, False), (3, False), (1, True)])
def test_rows_equal_qvex_fit_table(example, jobs, chain):
    folder = example("series")
    files = (folder / "files.txt").read_text().split() + ["missing.dat"]
    args = ["--vary", "2,3", "--stats", "--quiet", "--jobs", str(jobs)]
    if chain:
        args.append("--chain")
    status, table, _ = qvex_fit(folder, *args, *[x for f in files for x in ("--data", f)],
                                check=False)
    assert status == 1  # the missing file's row failed
    os.chdir(folder)
    rows = quorvex.fit_many(files, vary=[2, 3], jobs=jobs, chain=chain, statistics=True)
    assert rows == parse_table(table)
    assert [r["file"] for r in rows] == files
    assert rows[-1]["status"].startswith("failed: ") and rows[-1]["P2"] is None
    assert all(r["status"] == "converged" for r in rows[:-1])
    array = quorvex.table_array(rows)
    np.testing.assert_array_equal(array["P2"][:-1], [r["P2"] for r in rows[:-1]])
    assert np.isnan(array["P2"][-1])


def test_a_state_that_cannot_open(example):
    folder = example("series")
    _, _, said = qvex_fit(folder, "--data", "decay_280K.dat", "nothere.ini", check=False)
    os.chdir(folder)
    with pytest.raises(quorvex.Error) as raised:
        quorvex.fit_many(["decay_280K.dat"], state="nothere.ini")
    assert str(raised.value) == said.strip("\n") == "Cannot open file nothere.ini"
    assert quorvex.fit_many([]) == []
