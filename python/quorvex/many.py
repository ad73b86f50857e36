"""quorvex.fit_many: many data files fitted with one state's workspace, into qvex-fit's table."""

import math
import os

from . import _quorvex


def _number(text):
    return None if text == "" else float(text)


def _row(names, fields):
    row = {}
    for name, field in zip(names, fields):
        if name in ("file", "status"):
            row[name] = field
        elif name == "iterations":
            row[name] = int(field) if field else None
        else:
            row[name] = _number(field)
    return row


def parse_table(text):
    """The rows of a qvex-fit table (tab-separated, a header line first) as dicts:
    "file", "status", "iterations", "error", "P1" ..., with --stats "E<i>" and
    "reduced-chi-square"; an empty field is None."""
    lines = [line for line in text.split("\n") if line]
    if not lines:
        return []
    names = lines[0].split("\t")
    return [_row(names, line.split("\t")) for line in lines[1:]]


def fit_many(files, state="qvex.ini", jobs=1, vary=None, chain=False, statistics=False,
             method=None, objective=None, max_iterations=None, tolerance=None):
    """Fits every data file in `files` with the workspace of the state file
    `state`, as `qvex-fit --data ...` does (the same code), and returns its
    table as a list of rows, one dict per file in the order given: "file",
    "status" ("converged", "iteration-limit", "aborted" or "failed: " and the
    message), "iterations", "error", "P1" ... "Pn", and with statistics=True
    the standard errors "E<i>" of the varied parameters and
    "reduced-chi-square"; a missing figure is None.

    jobs: worker processes (0: one per processor); chain: start each fit from
    the previous file's result (in this process, one after another); vary:
    parameter numbers (default: all); method, objective, max_iterations,
    tolerance: as for Workspace.fit. A state that cannot be opened raises
    quorvex.Error; a file that fails has its row. Ctrl-C aborts the fits under
    way, starts no more, and raises KeyboardInterrupt.
    """
    from . import program_dir
    names = [os.fspath(f) for f in files]
    vary_text = "all" if vary is None else ",".join(str(int(p)) for p in vary)
    status, table, said = _quorvex._fit_many_table(
        names, os.fspath(state), int(jobs), vary_text, bool(chain), bool(statistics),
        None if method is None else _quorvex._method_number(method),
        None if objective is None else _quorvex._objective_number(objective),
        max_iterations, tolerance, program_dir())
    rows = parse_table(table)
    if len(rows) < len(names) and names:
        raise _quorvex.Error(said.strip("\n") or "the run over the files failed")
    return rows


def table_array(rows):
    """The rows of fit_many as a numpy structured array (file and status as text,
    the figures as float64, NaN for None)."""
    import numpy
    if not rows:
        return numpy.zeros(0, dtype=[("file", object), ("status", object)])
    names = list(rows[0])
    dtype = [(n, object if n in ("file", "status") else numpy.float64) for n in names]
    values = [tuple(r[n] if n in ("file", "status") else (math.nan if r[n] is None else r[n])
                    for n in names) for r in rows]
    return numpy.array(values, dtype=dtype)
