#!/usr/bin/python3
"""Times the Python module against random_move_density, in one run:

 (a) the program and a Python process doing the same through the module:
     each reads the same matrix and starts, walks 10^4 points x 10^5 moves
     on a 1000 x 1000 landscape (-shift_size 1000, 10^9 moves) with the same
     seed, and writes the visits as .npy. The two run in turn, RUNS times
     each. Two figures, each the median of the ratios of a pair: the moves
     per second of the walk itself (the program's summary, which times its
     call of the engine, against the time of the density() call; target:
     the module at least 0.95 of the program), and of the whole processes,
     Python's start and numpy's import included;
 (b) the cost of one call of density() and of walk() on a 10 x 10 landscape
     with one point and one move, once the module is loaded (target: under
     50 us).

    PYTHONPATH=BUILD/python /usr/bin/python3 bench/python_bench.py BUILD [RUNS]

POINTS="1000" MOVES="1000" may be set smaller for a quick try; THREADS=N
runs both on N threads (default: every CPU), which a busy machine disturbs
less.

Needs: Debian's /usr/bin/python3 with python3-numpy, bash and awk (for
bench/landscape.sh), and a build with the module and random_move_density.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time
import timeit

import numpy as np


def run_module(matrix, starts, points, moves, shift_size, seed, out, threads):
    """The Python side of (a): what the program does, through the module."""
    import random_move
    fitness = random_move.read_matrix(matrix)
    start = random_move.read_starts(starts)[:points]
    begin = time.perf_counter()
    visits = random_move.density(fitness, start, moves, shift_size, seed=seed,
                                 threads=threads or None)
    seconds = time.perf_counter() - begin
    np.save(out, visits)
    print(f"{points * moves / seconds:.6e} moves/s")


def whole_processes(build, runs):
    points = int(os.environ.get("POINTS", 10_000))
    moves = int(os.environ.get("MOVES", 100_000))
    threads = int(os.environ.get("THREADS", 0))
    bench = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as work:
        matrix, starts = os.path.join(work, "m.txt"), os.path.join(work, "s.txt")
        subprocess.run([os.path.join(bench, "landscape.sh"), "1000", matrix], check=True)
        rng = np.random.default_rng(8)
        np.savetxt(starts, rng.integers(0, 1000, size=(points, 2)), fmt="%d")
        program = [os.path.join(build, "density", "random_move_density"),
                   "-num_of_point", str(points), "-num_of_move", str(moves),
                   "-shift_size", "1000", "-matrix", matrix, "-original_coordinate", starts,
                   "-seed", "7", "-out", os.path.join(work, "program.npy")]
        if threads:
            program += ["-threads", str(threads)]
        module = [sys.executable, os.path.abspath(__file__), "--run", matrix, starts,
                  str(points), str(moves), "1000", "7", os.path.join(work, "module.npy"),
                  str(threads)]
        ratios, walk_ratios, times = [], [], {"program": [], "module": []}
        for _ in range(runs):
            rates = {}
            for name, command in (("program", program), ("module", module)):
                begin = time.perf_counter()
                run = subprocess.run(command, check=True, capture_output=True, text=True)
                times[name].append(time.perf_counter() - begin)
                # Both end by "..., R moves/s".
                rates[name] = float(run.stdout.strip().split()[-2].rstrip(","))
            ratios.append(times["program"][-1] / times["module"][-1])
            walk_ratios.append(rates["module"] / rates["program"])
        same = np.array_equal(np.load(os.path.join(work, "program.npy")),
                              np.load(os.path.join(work, "module.npy")))
    total = points * moves
    for name in ("program", "module"):
        best = min(times[name])
        print(f"(a) {name:8s} {points} points x {moves} moves: median "
              f"{statistics.median(times[name]):.3f} s, best {best:.3f} s, "
              f"{total / best / 1e9:.3f} G moves/s at best")
    for what, figures in (("the walk", walk_ratios), ("whole processes", ratios)):
        print(f"(a) module / program moves per second, {what}: median "
              f"{statistics.median(figures):.3f} (pairs: {', '.join(f'{r:.3f}' for r in figures)})")
    print(f"(a) visits identical: {same}")


def call_cost():
    import random_move
    fitness = random_move.add_frame(np.ones((8, 8)))
    start = np.array([[3, 4]])
    calls = {"add_frame": lambda: random_move.add_frame(fitness[1:-1, 1:-1]),
             "density": lambda: random_move.density(fitness, start, 1, 10, seed=1),
             "walk": lambda: random_move.walk(fitness, start, 1, 10, seed=1)}
    cost = {}
    for name, call in calls.items():
        call()
        cost[name] = min(timeit.repeat(call, number=2000, repeat=5)) / 2000
    # The baseline: the module's cheapest call, which only converts and
    # copies a small array.
    for name in ("density", "walk"):
        print(f"(b) {name}() on 10 x 10, 1 point x 1 move: {cost[name] * 1e6:.1f} us a call, "
              f"{cost[name] / cost['add_frame']:.1f} x add_frame() on it "
              f"({cost['add_frame'] * 1e6:.1f} us)")


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--run":
        matrix, starts, points, moves, shift_size, seed, out, threads = sys.argv[2:10]
        run_module(matrix, starts, int(points), int(moves), int(shift_size), int(seed), out,
                   int(threads))
        return 0
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    whole_processes(os.path.abspath(sys.argv[1]), int(sys.argv[2]) if len(sys.argv) > 2 else 3)
    call_cost()
    return 0


if __name__ == "__main__":
    sys.exit(main())
