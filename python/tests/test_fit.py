"""A fit from Python gives what qvex-fit gives, bit for bit, with the statistics as arrays."""

import math
import os

import numpy as np
import pytest

import quorvex
from conftest import qvex_fit, qvex_fit_json

# (example, state file, qvex-fit's --vary, options of the fit)
CASES = [
    ("peaks", "qvex.ini", "all", {}),
    ("peaks", "qvex.ini", "all", {"method": "lm"}),
    ("peaks", "qvex.ini", "1-4", {"method": "simplex+lm", "max_iterations": 300}),
    ("decay", "qvex.ini", "2,3", {}),
    ("decay", "interp.ini", "2,3", {"method": "lm", "tolerance": 1e-8}),
    ("peaks", "qvex.ini", "all", {"max_iterations": 40}),  # ends at the limit
]


def tool_args(vary, options):
    args = ["--vary", vary]
    if "method" in options:
        args += ["--method", options["method"]]
    if "max_iterations" in options:
        args += ["--max-iterations", str(options["max_iterations"])]
    if "tolerance" in options:
        args += ["--tolerance", repr(options["tolerance"])]
    return args


def vary_numbers(vary, nparams):
    if vary == "all":
        return list(range(1, nparams + 1))
    numbers = []
    for part in vary.split(","):
        first, _, last = part.partition("-")
        numbers += list(range(int(first), int(last or first) + 1))
    return numbers


def same(a, b):
    """Equal to the last bit (None and NaN stand for a missing figure)."""
    if a is None or (isinstance(a, float) and math.isnan(a)):
        return b is None or (isinstance(b, float) and math.isnan(b))
    return a == b


@pytest.mark.parametrize("name,state,vary,options", CASES)
def test_fit_equals_qvex_fit(example, name, state, vary, options):
    folder = example(name)
    expected = qvex_fit_json(folder, state, *tool_args(vary, options))
    os.chdir(folder)
    ws = quorvex.open(state)
    result = ws.fit(vary=vary_numbers(vary, len(ws.parameters)), **options)

    assert result.outcome == expected["status"]
    assert result.iterations == expected["iterations"]
    assert result.method == expected["method"]
    assert result.objective == expected["objective"]
    assert result.error == expected["error"]
    assert list(result.values) == [p["value"] for p in expected["parameters"]]
    assert result.labels == [p["label"] or "" for p in expected["parameters"]]
    assert result.varied == [p["number"] for p in expected["parameters"] if p["varied"]]

    st = expected["statistics"]
    assert (result.points, result.dof) == (st["points"], st["dof"])
    for key in ("chi_square", "reduced_chi_square", "r_squared"):
        assert same(getattr(result, key), st[key]), key
    assert result.notes == st["notes"]
    rows = {n: i for i, n in enumerate(result.varied)}
    for p in st["parameters"]:
        i = rows[p["number"]]
        assert same(float(result.standard_errors[i]), p["error"])
        interval = p["interval"] or [None, None]
        assert same(float(result.intervals[i, 0]), interval[0])
        assert same(float(result.intervals[i, 1]), interval[1])
    for c in st["correlations"]:
        i, j = rows[c["i"]], rows[c["j"]]
        assert result.correlation[i, j] == c["r"] == result.correlation[j, i]
    # the workspace holds the fitted values afterwards
    assert list(ws.values) == list(result.values)


def test_statistics_arrays_agree(example):
    os.chdir(example("peaks"))
    result = quorvex.open().fit(method="lm")
    k = len(result.varied)
    assert result.standard_errors.shape == (k,)
    assert result.intervals.shape == (k, 2)
    assert result.covariance.shape == result.correlation.shape == (k, k)
    assert np.all(np.diag(result.correlation) == 1.0)
    np.testing.assert_allclose(np.diag(result.covariance), result.standard_errors ** 2)
    np.testing.assert_array_equal(result.covariance, result.covariance.T)
    assert np.all(result.intervals[:, 0] < result.values[np.array(result.varied) - 1])
    assert np.all(result.values[np.array(result.varied) - 1] < result.intervals[:, 1])
    x, y, fit, used = result.data
    assert x.shape == y.shape == fit.shape == used.shape == (result.points,)
    assert used.dtype == np.bool_ and used.sum() == result.points


def test_fit_options_last_for_one_fit(example):
    folder = example("peaks")
    os.chdir(folder)
    ws = quorvex.open()
    limited = ws.fit(max_iterations=25, method="simplex")
    assert (limited.outcome, limited.iterations) == ("iteration-limit", 25)
    # the state keeps its own options: a save writes them as they were read
    ws.save("after.ini")
    qvex_fit(folder, "--max-iterations", "25", "--save-as", "tool.ini")
    assert (folder / "after.ini").read_bytes() == (folder / "tool.ini").read_bytes()


def test_parameters_as_objects(example):
    os.chdir(example("decay"))
    ws = quorvex.open()
    p1, p2, p3 = ws.parameters
    assert (p1.number, p1.label, p3.label) == (1, "start position", "decay constant")
    assert p2.limits == (p2.lower, p2.upper)
    p1.vary = False
    p2.value = p2.value * 1.5
    assert ws.values[1] == p2.value
    p3.increment = p3.increment / 2
    result = ws.fit(method="lm")
    assert result.varied == [2, 3]
    assert result.values[0] == p1.value  # fixed
    # vary= decides for one fit; the parameters' own flags stay
    assert ws.fit(vary=[3]).varied == [3]
    assert [p.vary for p in ws.parameters] == [False, True, True]


def test_saved_state_reopens_at_the_fit(example):
    os.chdir(example("decay"))
    ws = quorvex.open()
    result = ws.fit(vary=[2, 3], method="lm")
    ws.save("fitted.ini")
    again = quorvex.open("fitted.ini")
    assert list(again.values) == list(result.values)
    assert again.fit(vary=[2, 3], method="lm").values[1] == pytest.approx(result.values[1])
