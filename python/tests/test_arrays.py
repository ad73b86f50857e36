"""A workspace from numpy arrays with a plug-in, a source file or source text."""

import os

import numpy as np
import pytest

import quorvex

EXP_LINE = "datt[i] = *P2 * exp(-(datx[i] - *P1) / *P3);"


def start_values(ws):
    return [dict(value=p.value, increment=p.increment, lower=p.lower, upper=p.upper,
                 label=p.label) for p in ws.parameters]


def source_text(folder):
    return (folder / "fitfunc.c").read_text()


# (model as Workspace() takes it, the state file with the same model)
MODELS = [
    (lambda folder: "decay1", "qvex.ini"),
    (lambda folder: str(folder / "fitfunc.c"), "interp.ini"),
    (source_text, "interp.ini"),
]


@pytest.mark.parametrize("model,state", MODELS, ids=["plugin", "source-file", "source-text"])
def test_arrays_fit_as_the_state_does(example, model, state):
    folder = example("decay")
    os.chdir(folder)
    from_state = quorvex.open(state)
    data = np.loadtxt(folder / "decay.dat")
    ws = quorvex.Workspace(data[:, 0], data[:, 1], model=model(folder),
                           parameters=start_values(from_state))
    assert [p.label for p in ws.parameters] == [p.label for p in from_state.parameters]
    expected = from_state.fit(vary=[2, 3], method="lm")
    got = ws.fit(vary=[2, 3], method="lm", tolerance=1e-10, max_iterations=20000)
    assert got.objective == expected.objective == "ssd"
    assert (got.iterations, got.error) == (expected.iterations, expected.error)
    assert list(got.values) == list(expected.values)
    np.testing.assert_array_equal(got.standard_errors, expected.standard_errors)


def test_sigma_is_the_third_column(example):
    folder = example("decay")
    # a model of one additional column: P2 times that column
    text = source_text(folder).replace("#define NADD 0", "#define NADD 1")
    text = text.replace("double *datx,*daty,*datt;", "double *datx,*daty,*datt,*dat2;")
    text = text.replace(EXP_LINE, "datt[i] = *P2 * dat2[i];")
    x = np.linspace(1.0, 2.0, 11)
    sigma = np.linspace(0.5, 1.5, 11)
    ws = quorvex.Workspace(x, 3.0 * sigma, sigma, model=text, parameters=[0.0, 1.0, 1.0])
    result = ws.fit(vary=[2], method="lm")
    assert result.objective == "chi-sd-column"
    assert result.values[1] == pytest.approx(3.0, rel=1e-12)
    np.testing.assert_allclose(ws.evaluate(), 3.0 * sigma, rtol=1e-12)


@pytest.mark.parametrize("arguments,error,words", [
    (dict(x=[1, 2, 3], y=[1, 2]), ValueError, "one length"),
    (dict(x=[1], y=[1]), ValueError, "at least 2 points"),
    (dict(parameters=[{"value": 1, "step": 2}]), ValueError, 'unknown parameter key "step"'),
    (dict(parameters=[]), ValueError, "at least one parameter"),
    (dict(model="no-such-model"), quorvex.Error, "cannot load dll"),
    (dict(model="no-such-file.c"), quorvex.Error, "file error"),
    (dict(objective="least"), ValueError, 'unknown objective "least"'),
], ids=["lengths", "points", "key", "no-parameters", "plugin", "source-file", "objective"])
def test_bad_workspaces(arguments, error, words):
    given = dict(x=[1.0, 2.0, 3.0], y=[2.0, 4.0, 6.0], model="decay1", parameters=[0, 1, 1])
    given.update(arguments)
    x, y = given.pop("x"), given.pop("y")
    with pytest.raises(error, match=words):
        quorvex.Workspace(x, y, **given)


def test_broken_source_text_says_where(example):
    folder = example("decay")
    text = source_text(folder).replace("exp(", "exq(")
    ws = quorvex.Workspace([0.0, 1.0, 2.0], [1.0, 0.5, 0.25], model=text, parameters=[0, 1, 1])
    with pytest.raises(quorvex.Error, match="function undefined.*\n.*on line 36"):
        ws.fit()
