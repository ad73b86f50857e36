#!/usr/bin/env python3
"""Fits many data files with one state's workspace on a Dask cluster, into one table.

    ./fit_dask.py --state ../series/qvex.ini --vary 2,3 --list ../series/files.txt
    ./fit_dask.py --scheduler tcp://host:8786 --list files.txt --table fits.tsv

Without --scheduler a LocalCluster of worker processes on this machine does
the work; with it, the workers of that scheduler (on as many machines as it
has). Each task fits a chunk of files with quorvex.fit_many in its worker,
so every file is fitted exactly as qvex-fit --data fits it; the table (on
standard output or into --table) is qvex-fit's, rows in the order given.
"""

import argparse
import os
import sys


def fit_chunk(files, state, vary, statistics, folder):
    """One task: the chunk's rows, fitted in a worker (in `folder`, where the
    names are relative to)."""
    import quorvex
    os.chdir(folder)
    return quorvex.fit_many(files, state=state, vary=vary, statistics=statistics)


def chunks(items, size):
    return [items[i:i + size] for i in range(0, len(items), size)]


def field(value):
    """A table field as qvex-fit writes it: numbers in %.17g, None empty."""
    if value is None:
        return ""
    if isinstance(value, float):
        return "%.17g" % value
    return str(value)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("files", nargs="*", help="data files")
    parser.add_argument("--list", help="a file of data file names, one a line")
    parser.add_argument("--state", default="qvex.ini", help="the state file (qvex.ini)")
    parser.add_argument("--vary", default="all", help="parameters to vary: all or 1,3-5")
    parser.add_argument("--stats", action="store_true", help="standard errors in the table")
    parser.add_argument("--scheduler", help="a Dask scheduler's address (default: a LocalCluster)")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1,
                        help="LocalCluster worker processes (default: one per processor)")
    parser.add_argument("--chunk", type=int, default=50, help="files per task (50)")
    parser.add_argument("--table", default="-", help="where the table goes (- standard output)")
    args = parser.parse_args(argv)

    files = list(args.files)
    if args.list:
        with open(args.list) as listing:
            folder = os.path.dirname(args.list)
            for name in listing.read().split("\n"):
                name = name.rstrip("\r")
                if name:
                    beside = os.path.join(folder, name)
                    files.append(beside if folder and os.path.exists(beside) else name)
    if not files:
        parser.error("no data files")
    vary = None
    if args.vary != "all":
        vary = []
        for part in args.vary.split(","):
            first, _, last = part.partition("-")
            vary += range(int(first), int(last or first) + 1)
    # The workers open the names as given from this folder: on other machines
    # it must be there under the same path (a shared folder).
    folder = os.getcwd()

    from dask.distributed import Client, LocalCluster
    if args.scheduler:
        client = Client(args.scheduler)
        cluster = None
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    try:
        futures = [client.submit(fit_chunk, part, args.state, vary, args.stats, folder, pure=False)
                   for part in chunks(files, max(1, args.chunk))]
        rows = [row for part in client.gather(futures) for row in part]
    finally:
        client.close()
        if cluster is not None:
            cluster.close()

    table = "\n".join(["\t".join(rows[0])] + ["\t".join(field(v) for v in row.values())
                                                  for row in rows]) + "\n"
    if args.table == "-":
        sys.stdout.write(table)
    else:
        with open(args.table, "w") as out:
            out.write(table)
    return 0 if all(r["status"] in ("converged", "iteration-limit") for r in rows) else 1


if __name__ == "__main__":
    sys.exit(main())
