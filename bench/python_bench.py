#!/usr/bin/python3
"""Times the Python module against random_move_density, in one run:

 (a) whole process against whole process, each reading the same matrix and
     starts, walking 10^4 points x 10^5 moves on a 1000 x 1000 landscape
     (-shift_size 1000, 10^9 moves) with the same seed, and writing the
     visits as .npy; the two run in turn, RUNS times each, and the figure is
     the median of the ratios of each pair's moves per second (target: the
     module at least 0.95 of the program);
 (b) the cost of one call of density() and of walk() on a 10 x 10 landscape
     with one point and one move, once the module is loaded (target: under
     50 us).

    PYTHONPATH=BUILD/python /usr/bin/python3 bench/python_bench.py BUILD [RUNS]

POINTS="1000" MOVES="1000" may be set smaller for a quick try.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time
import timeit

import numpy as np


def run_module(matrix, starts, points, moves, shift_size, seed, out):
    """The Python side of (a): what the program does, through the module."""
    import random_move
    fitness = random_move.read_matrix(matrix)
    start = random_move.read_starts(starts)[:points]
    visits = random_move.density(fitness, start, moves, shift_size, seed=seed)
    np.save(out, visits)


def whole_processes(build, runs):
    points = int(os.environ.get("POINTS", 10_000))
    moves = int(os.environ.get("MOVES", 100_000))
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
        module = [sys.executable, os.path.abspath(__file__), "--run", matrix, starts,
                  str(points), str(moves), "1000", "7", os.path.join(work, "module.npy")]
        ratios, times = [], {"program": [], "module": []}
        for _ in range(runs):
            for name, command in (("program", program), ("module", module)):
                begin = time.perf_counter()
                subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
                times[name].append(time.perf_counter() - begin)
            ratios.append(times["program"][-1] / times["module"][-1])
        same = np.array_equal(np.load(os.path.join(work, "program.npy")),
                              np.load(os.path.join(work, "module.npy")))
    total = points * moves
    for name in ("program", "module"):
        best = min(times[name])
        print(f"(a) {name:8s} {points} points x {moves} moves: median "
              f"{statistics.median(times[name]):.3f} s, best {best:.3f} s, "
              f"{total / best / 1e9:.3f} G moves/s at best")
    print(f"(a) module / program moves per second: median {statistics.median(ratios):.3f} "
          f"(pairs: {', '.join(f'{r:.3f}' for r in ratios)}); visits identical: {same}")


def call_cost():
    import random_move
    fitness = random_move.add_frame(np.ones((8, 8)))
    start = np.array([[3, 4]])
    for name, call in (("density", random_move.density), ("walk", random_move.walk)):
        call(fitness, start, 1, 10, seed=1)
        per_call = min(timeit.repeat(lambda: call(fitness, start, 1, 10, seed=1),
                                     number=2000, repeat=5)) / 2000
        print(f"(b) {name}() on 10 x 10, 1 point x 1 move: {per_call * 1e6:.1f} us a call")


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--run":
        matrix, starts, points, moves, shift_size, seed, out = sys.argv[2:9]
        run_module(matrix, starts, int(points), int(moves), int(shift_size), int(seed), out)
        return 0
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    whole_processes(os.path.abspath(sys.argv[1]), int(sys.argv[2]) if len(sys.argv) > 2 else 3)
    call_cost()
    return 0


if __name__ == "__main__":
    sys.exit(main())
