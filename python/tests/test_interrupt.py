"""Ctrl-C during a fit aborts it at its best point and raises KeyboardInterrupt."""

import os
import signal
import threading

import quorvex


def test_keyboard_interrupt_aborts_at_the_best_point(example):
    os.chdir(example("peaks"))
    ws = quorvex.open()
    start = list(ws.values)
    ws.evaluate()
    start_error = ws.error
    # Tolerance 0 never converges: only the interrupt ends this fit in good time.
    timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    try:
        ws.fit(tolerance=0.0, max_iterations=10**7, statistics=False)
    except KeyboardInterrupt:
        interrupted = True
    else:
        interrupted = False
    finally:
        timer.cancel()
    assert interrupted
    assert ws.last_outcome == "aborted"
    assert list(ws.values) != start
    best_error = ws.error
    assert best_error < start_error
    ws.evaluate()  # the values written back are the point of that error
    assert ws.error == best_error
    # the workspace works on afterwards
    assert ws.fit(max_iterations=10).iterations == 10


def test_other_threads_run_while_a_fit_runs(example):
    os.chdir(example("peaks"))
    ws = quorvex.open()
    outcome = []
    worker = threading.Thread(target=lambda: outcome.append(
        ws.fit(tolerance=0.0, max_iterations=10**7, statistics=False)))
    worker.start()
    while not ws.busy and worker.is_alive():
        worker.join(0.01)
    # past the first evaluation (an abort during it fails the fit, as in qvex-fit)
    worker.join(0.3)
    # this thread runs while the fit does: the workspace refuses it and can abort
    try:
        ws.parameters[0].value = 1.0
    except quorvex.Error as refused:
        assert str(refused) == "the workspace is busy with a fit or an evaluation"
    else:
        raise AssertionError("a parameter changed under a running fit")
    while worker.is_alive():
        ws.abort()
        worker.join(0.05)
    assert outcome[0].outcome == "aborted" and not ws.busy


def test_keyboard_interrupt_stops_fit_many(example):
    folder = example("series")
    os.chdir(folder)
    files = (folder / "files.txt").read_text().split()
    for jobs, chain in ((1, False), (2, False), (1, True)):  # workers, and in this process
        timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
        timer.start()
        try:
            quorvex.fit_many(files, jobs=jobs, chain=chain, tolerance=0.0, max_iterations=10**8)
        except KeyboardInterrupt:
            interrupted = True
        else:
            interrupted = False
        finally:
            timer.cancel()
        assert interrupted, (jobs, chain)
