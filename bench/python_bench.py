#!/usr/bin/env python3
"""The quorvex module's cost over the programs: a fit call against the same fit
inside qvex-fit, and evaluate() of 10^6 points.

    PYTHONPATH=build/python python3 bench/python_bench.py [BUILD]

The fit is examples/peaks (five Gaussians, the gaussian5 plug-in, about 0.1 s).
qvex-fit's fit time is the median time of `qvex-fit` less that of
`qvex-fit --evaluate` (the same start, opening and one evaluation, no fit), so
process start and loading are left out on both sides; the module's is the
median time of ws.fit() alone. Prints both and their ratio.
"""

import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import numpy

import quorvex

ROUNDS = 15


def median_time(action):
    times = []
    for _ in range(ROUNDS):
        start = time.perf_counter()
        action()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main(argv):
    source = pathlib.Path(__file__).resolve().parents[1]
    build = pathlib.Path(argv[0]) if argv else source / "build"
    qvex_fit = str(build / "bin" / "qvex-fit")
    with tempfile.TemporaryDirectory() as scratch:
        folder = pathlib.Path(scratch) / "peaks"
        shutil.copytree(source / "examples" / "peaks", folder)
        os.chdir(folder)

        def run(*args):
            subprocess.run([qvex_fit, "--quiet", *args], check=True, stdout=subprocess.DEVNULL)

        tool = median_time(run) - median_time(lambda: run("--evaluate"))

        fits = []
        for _ in range(ROUNDS):
            ws = quorvex.open()
            start = time.perf_counter()
            result = ws.fit(statistics=False)
            fits.append(time.perf_counter() - start)
        module = statistics.median(fits)
        print("fit of examples/peaks (%d iterations): qvex-fit %.4f s, quorvex %.4f s, "
              "ratio %.3f" % (result.iterations, tool, module, module / tool))

        x = numpy.linspace(0.0, 100.0, 10**6)
        per_call = median_time(lambda: ws.evaluate(x))
        at_data = median_time(lambda: ws.evaluate())
        print("evaluate of 10^6 points: %.4f s (%.1f ns a point); at the data's %d points "
              "%.6f s (%.1f ns a point)" % (per_call, per_call * 1e9 / x.size, ws.npoints, at_data,
                                           at_data * 1e9 / ws.npoints))


if __name__ == "__main__":
    main(sys.argv[1:])
