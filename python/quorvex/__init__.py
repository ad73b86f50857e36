"""Quorvex from Python: open a workspace, fit it, get the statistics as numpy arrays.

    import quorvex
    ws = quorvex.open("qvex.ini")         # a state file, as qvex-fit opens it
    result = ws.fit(method="lm")          # the same fit as qvex-fit's, bit for bit
    result.values, result.standard_errors, result.correlation
    ws.evaluate(numpy.linspace(0, 10, 1000))
    ws.save("fitted.ini")

Failures raise quorvex.Error with the program's own message; Ctrl-C during a
fit aborts it at its best point and raises KeyboardInterrupt.
"""

import os as _os

from . import _paths
from ._quorvex import Error, FitResult, Parameter, Workspace
from ._quorvex import _open
from .display import plot
from .many import fit_many, table_array

__all__ = ["Error", "FitResult", "Parameter", "Workspace", "fit_many", "open", "plot",
           "program_dir", "table_array"]


def program_dir():
    """The programs' folder the package uses: plug-ins and settings are looked for through it."""
    here = _os.path.dirname(_os.path.abspath(__file__))
    return _os.path.normpath(_os.path.join(here, _paths.PROGRAM_DIR_FROM_PACKAGE))


def _workspace_repr(ws):
    return "<quorvex.Workspace %s: %d parameters, %d points>" % (
        ws.state_file, len(ws.parameters), ws.npoints)


Workspace.__repr__ = _workspace_repr


def open(path="qvex.ini"):
    """Opens the state file `path` as qvex-fit does: the data file and the fit
    function it names are looked for beside it first; the first failure raises
    quorvex.Error with the program's message."""
    return _open(_os.fspath(path), program_dir())
