"""A result's table in notebooks, and its plot with matplotlib."""

import os
import sys

import numpy as np
import pytest

import quorvex


@pytest.fixture
def result(example):
    os.chdir(example("decay"))
    return quorvex.open().fit(vary=[2, 3], method="lm")


def test_html_table(result):
    page = result._repr_html_()
    assert page.count("<tr>") == 1 + len(result.values)
    assert "start position" in page and "fixed" in page
    assert "%.10g" % result.values[1] in page
    assert "%.6g" % result.standard_errors[0] in page
    assert "points %d" % result.points in page


def test_plot_draws_data_fit_and_residuals(result):
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    figure = quorvex.plot(result)
    top, bottom = figure.axes
    x, y, fit, _ = result.data
    lines = {line.get_label(): line for line in top.get_lines()}
    np.testing.assert_array_equal(lines["data"].get_ydata(), y)
    np.testing.assert_array_equal(lines["fit"].get_ydata(), fit[x.argsort()])
    np.testing.assert_array_equal(bottom.get_lines()[-1].get_ydata(), y - fit)


def test_plot_without_matplotlib_says_so(result, monkeypatch):
    monkeypatch.setitem(sys.modules, "matplotlib", None)
    monkeypatch.setitem(sys.modules, "matplotlib.pyplot", None)
    with pytest.raises(ImportError, match="needs matplotlib .*python3-matplotlib"):
        quorvex.plot(result)
