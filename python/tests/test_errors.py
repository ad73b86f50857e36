"""Failures raise quorvex.Error whose text is the program's message, as qvex-fit prints it."""

import os

import numpy as np
import pytest

import quorvex
from conftest import qvex_fit


def replace_in(path, old, new):
    text = path.read_text()
    assert old in text
    path.write_text(text.replace(old, new))


def missing_data(folder):
    replace_in(folder / "qvex.ini", "data file name  decay.dat", "data file name  gone.dat")
    return "qvex.ini"


def plugin_not_loading(folder):
    (folder / "broken.so").write_text("not a library\n")
    replace_in(folder / "qvex.ini", "decay1.so", "broken.so")
    return "qvex.ini"


def broken_source(folder):
    replace_in(folder / "fitfunc.c", "exp(", "exq(")
    return "interp.ini"


def binary_data(folder):
    (folder / "decay.dat").write_bytes(b"\x00\x01\x02\xff" * 64)
    return "qvex.ini"


# (what breaks the decay example, the fit's vary list, what the message holds)
BROKEN = [
    (missing_data, [2, 3], "gone.dat"),
    (plugin_not_loading, [2, 3], "broken.so"),
    (broken_source, [2, 3], "on line 36"),
    (binary_data, [2, 3], "not an ascii file"),
]


@pytest.mark.parametrize("breakage,vary,words", BROKEN, ids=lambda c: getattr(c, "__name__", None))
def test_error_text_is_the_programs(example, breakage, vary, words):
    folder = example("decay")
    state = breakage(folder)
    status, _, tool_stderr = qvex_fit(folder, "--quiet", "--vary", ",".join(map(str, vary)),
                                      state, check=False)
    os.chdir(folder)
    with pytest.raises(quorvex.Error) as raised:
        quorvex.open(state).fit(vary=vary)
    assert status == 1
    assert str(raised.value) == tool_stderr.rstrip("\n")
    assert words in str(raised.value)


def test_missing_state_file(tmp_path):
    os.chdir(tmp_path)
    with pytest.raises(quorvex.Error, match="^Cannot open file nothere.ini$"):
        quorvex.open("nothere.ini")
    assert issubclass(quorvex.Error, RuntimeError)


def test_bad_arguments(example):
    os.chdir(example("decay"))
    ws = quorvex.open()
    with pytest.raises(ValueError, match='unknown fit method "newton"'):
        ws.fit(method="newton")
    with pytest.raises(quorvex.Error, match="^no parameters marked$"):
        ws.fit(vary=[])
    with pytest.raises(ValueError, match="no parameter 4"):
        ws.fit(vary=[2, 4])
    with pytest.raises(ValueError, match="one-dimensional"):
        ws.evaluate(np.zeros((2, 2)))
    with pytest.raises(quorvex.Error, match="^unable to write to "):
        ws.save(str(example("peaks") / "no-such-folder" / "x.ini"))
    # nothing of that changed the workspace
    assert list(ws.values) == list(quorvex.open().values)
