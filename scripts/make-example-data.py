#!/usr/bin/env python3
"""Writes the data files of the bundled examples (fixed seed, so the files never change).

examples/peaks/peaks.dat  five Gaussian peaks on a constant background
examples/decay/decay.dat  an exponential decay
examples/series/*.dat     a temperature scan: twelve decays whose constant falls slowly
Noise is Gaussian, from a small linear congruential generator so the result does
not depend on the Python version.
"""
import math
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")


class Lcg:
    def __init__(self, seed):
        self.state = seed

    def uniform(self):
        self.state = (6364136223846793005 * self.state + 1442695040888963407) % 2**64
        return ((self.state >> 11) + 0.5) / 2**53

    def normal(self):
        # Box-Muller
        u1, u2 = self.uniform(), self.uniform()
        return math.sqrt(-2.0 * math.log(u1)) * math.cos(2.0 * math.pi * u2)


def write(path, header, rows):
    with open(path, "w") as f:
        f.write(header + "\n")
        for row in rows:
            f.write(" ".join("%.6g" % v for v in row) + "\n")


def peaks():
    rng = Lcg(20261224)
    background = 1.0
    # centre, amplitude, width (1/e half width)
    peaks = [(12.0, 4.0, 2.5), (27.0, 7.0, 3.0), (45.0, 3.0, 4.0), (60.0, 5.5, 2.0), (80.0, 6.0, 5.0)]
    rows = []
    for i in range(401):
        x = i * 0.25
        y = background + sum(a * math.exp(-(x - c) ** 2 / w / w) for c, a, w in peaks)
        rows.append((x, y + 0.05 * rng.normal()))
    write(os.path.join(ROOT, "peaks", "peaks.dat"), "# x y: five gaussian peaks, noise sd 0.05", rows)


def decay():
    rng = Lcg(1224)
    amplitude, constant = 10.0, 2.5
    rows = []
    for i in range(101):
        x = i * 0.1
        y = amplitude * math.exp(-x / constant)
        rows.append((x, y + 0.02 * rng.normal()))
    write(os.path.join(ROOT, "decay", "decay.dat"), "# x y: exponential decay, noise sd 0.02", rows)


def series():
    # A decay measured at twelve temperatures: the decay constant falls and the
    # amplitude drifts a little from one file to the next.
    rng = Lcg(25122026)
    folder = os.path.join(ROOT, "series")
    names = []
    for k in range(12):
        temperature = 280 + 5 * k
        amplitude = 10.0 - 0.15 * k
        constant = 3.0 * math.exp(-0.04 * k)
        rows = []
        for i in range(201):
            x = i * 0.05
            rows.append((x, amplitude * math.exp(-x / constant) + 0.02 * rng.normal()))
        name = "decay_%dK.dat" % temperature
        names.append(name)
        write(os.path.join(folder, name),
              "# x y: exponential decay at %d K, noise sd 0.02" % temperature, rows)
    with open(os.path.join(folder, "files.txt"), "w") as f:
        f.write("".join(n + "\n" for n in names))


if __name__ == "__main__":
    peaks()
    decay()
    series()
