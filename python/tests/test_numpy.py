"""numpy in and out: evaluate at any x, the data's columns, the owner of the arrays."""

import os

import numpy as np
import pytest

import quorvex


@pytest.fixture
def fitted(example):
    os.chdir(example("peaks"))
    ws = quorvex.open()
    return ws, ws.fit(method="lm")


def test_evaluate_at_the_data_is_the_fit_column(fitted):
    ws, result = fitted
    x, _, fit, _ = result.data
    at_data = ws.evaluate()
    np.testing.assert_array_equal(at_data, fit)
    np.testing.assert_array_equal(ws.evaluate(x), fit)
    assert ws.error == result.error  # an evaluation at other x leaves the fit error


@pytest.mark.parametrize("make", [
    lambda x: list(x),                     # a list
    lambda x: x.astype(np.float32).astype(np.float64),  # exact in float32 first
    lambda x: np.ascontiguousarray(np.repeat(x, 2))[::2],  # strided
    lambda x: x.reshape(1, -1)[0],          # a view
], ids=["list", "float32-exact", "strided", "view"])
def test_evaluate_takes_any_layout(fitted, make):
    ws, _ = fitted
    x = np.linspace(0.0, 50.0, 101).astype(np.float32).astype(np.float64)
    np.testing.assert_array_equal(ws.evaluate(make(x)), ws.evaluate(x))


def test_evaluate_result_is_its_own(fitted):
    ws, _ = fitted
    x = np.linspace(5.0, 45.0, 7)
    first = ws.evaluate(x)
    assert first.dtype == np.float64 and first.shape == (7,) and first.flags.writeable
    first[:] = 0.0
    assert np.all(ws.evaluate(x) != 0.0)
    assert ws.evaluate(np.array([], dtype=float)).shape == (0,)
    with pytest.raises(TypeError):
        ws.evaluate(np.array(["a", "b"], dtype=object))


def test_interpreted_and_compiled_models_agree(example):
    os.chdir(example("decay"))
    compiled = quorvex.open("qvex.ini")
    interpreted = quorvex.open("interp.ini")
    x = np.linspace(0.0, 10.0, 1001)
    np.testing.assert_allclose(interpreted.evaluate(x), compiled.evaluate(x), rtol=1e-14)
