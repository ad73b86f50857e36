#!/usr/bin/env python3
"""Writes N decay data files (decay_00001.dat ...) and files.txt naming them, in FOLDER.

    ./make_files.py 10000 many && cp ../series/qvex.ini many/

Each file is an exponential decay A exp(-x / tau) with A and tau drawn
around 10 and 3 and a little noise, 101 points on 0..10, like ../series.
"""

import os
import sys

import numpy


def main(argv):
    if len(argv) != 2:
        sys.exit("usage: make_files.py N FOLDER")
    count, folder = int(argv[0]), argv[1]
    os.makedirs(folder, exist_ok=True)
    generator = numpy.random.default_rng(1)
    x = numpy.linspace(0.0, 10.0, 101)
    names = []
    for i in range(1, count + 1):
        amplitude = generator.normal(10.0, 0.5)
        tau = generator.normal(3.0, 0.3)
        y = amplitude * numpy.exp(-x / tau) + generator.normal(0.0, 0.02, x.size)
        name = "decay_%05d.dat" % i
        numpy.savetxt(os.path.join(folder, name), numpy.column_stack([x, y]), fmt="%.6g",
                      header="x y: exponential decay, noise sd 0.02")
        names.append(name)
    with open(os.path.join(folder, "files.txt"), "w") as listing:
        listing.write("\n".join(names) + "\n")


if __name__ == "__main__":
    main(sys.argv[1:])
