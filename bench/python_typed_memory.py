#!/usr/bin/python3
"""Peak memory of density() on a float32 landscape, read in place by the
engine, against the float64 route (the same float32 array converted to a
float64 copy first, as the module did before it read float32 in place).

Each route runs in a process of its own, in turn, RUNS times; the figure is
each process's peak resident memory (ru_maxrss, which includes Python and
numpy) and the median of the ratios of a pair. The landscape is SIDE x SIDE
cells (default 10000: 10^8) of float32 values in their zero frame, with
100 points of 1000 moves (-shift_size 1000).

    PYTHONPATH=BUILD/python /usr/bin/python3 bench/python_typed_memory.py [SIDE] [RUNS]
"""
import os
import resource
import statistics
import subprocess
import sys


def child(route, side):
    import numpy as np
    import random_move

    fitness = np.zeros((side, side), dtype=np.float32)
    inside = fitness[1:-1, 1:-1]
    inside[...] = 1.0
    inside[::7, ::3] = 2.5  # a landscape that is not all alike
    starts = np.column_stack([np.arange(100) * (side // 110), np.arange(100) * (side // 130)])
    given = fitness if route == "float32" else fitness.astype(np.float64)
    visits = random_move.density(given, starts, 1000, 1000, seed=1)
    assert int(visits.sum()) == 100 * 1001
    peak_kib = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(peak_kib)


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--child":
        child(sys.argv[2], int(sys.argv[3]))
        return
    side = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    peaks = {"float32": [], "float64": []}
    for _ in range(runs):
        for route in ("float32", "float64"):
            out = subprocess.run([sys.executable, __file__, "--child", route, str(side)],
                                 check=True, capture_output=True, text=True, env=os.environ)
            peaks[route].append(int(out.stdout.split()[-1]) * 1024)
    cells = side * side
    for route, values in peaks.items():
        peak = statistics.median(values)
        print(f"{route}: peak {peak / 2**20:.0f} MiB, {peak / cells:.2f} bytes a cell "
              f"(runs: {', '.join(f'{v / 2**20:.0f}' for v in values)} MiB)")
    ratios = [a / b for a, b in zip(peaks["float32"], peaks["float64"])]
    print(f"float32 in place against the float64 route: {statistics.median(ratios):.3f} "
          "of its peak memory")


if __name__ == "__main__":
    main()
