"""density and walk: equal to random_move_density for a seed, equal to each
other, by the step law, with the programs' errors; and the walk's protocol
with Python: the GIL released, Ctrl-C and progress on the calling thread."""
import os
import queue
import signal
import subprocess
import threading
import tracemalloc

import numpy as np
import pytest

import random_move
from conftest import FATAL_LINE, SOURCE_DIR, program

LANDSCAPE = os.path.join(SOURCE_DIR, "examples", "landscape.txt")
STARTS = os.path.join(SOURCE_DIR, "examples", "starts.txt")
# Forever, for a walk that only an interrupt can end.
ENDLESS = 10**15


@pytest.fixture(scope="module")
def example():
    return random_move.read_matrix(LANDSCAPE), random_move.read_starts(STARTS)


# Inside the frame: infinities, negative and tiny values, as a user's array
# may hold them (a NaN is refused: test_nan_is_refused_by_its_first_cell).
ODD_VALUES = ("0 0 0 0 0 0\n0 1 0 2 -1 0\n0 inf 3 1e-300 4 0\n0 2 -inf 1 5 0\n"
              "0 1 1 1 1 0\n0 0 0 0 0 0\n")


@pytest.mark.parametrize("matrix_text, starts_text, moves, shift_size, seed, threads", [
    (None, None, 2000, 1000, 0, None),
    (None, None, 500, 7, 2**64 - 1, 1),
    (None, "0 0\n5 2\n5 2\n11 17\n6 15\n", 300, 65536, 0x9E3779B97F4A7C15, 3),
    (None, None, 0, 10, 5, None),         # no moves: the starts once
    (ODD_VALUES, "0 0\n1 1\n2 3\n3 2\n", 1000, 100, 11, 2),
])
def test_density_equals_the_program(tmp_path, write, matrix_text, starts_text, moves,
                                    shift_size, seed, threads):
    matrix = write("m.txt", matrix_text) if matrix_text else LANDSCAPE
    starts = write("s.txt", starts_text) if starts_text else STARTS
    points = len(random_move.read_starts(starts))
    command = [program("random_move_density"), "-num_of_point", str(points),
               "-num_of_move", str(moves), "-shift_size", str(shift_size), "-matrix", matrix,
               "-original_coordinate", starts, "-seed", str(seed), "-out", "v.npy"]
    if threads:
        command += ["-threads", str(threads)]
    subprocess.run(command, cwd=tmp_path, check=True, capture_output=True)
    expected = np.load(tmp_path / "v.npy")
    visits = random_move.density(random_move.read_matrix(matrix), random_move.read_starts(starts),
                                 moves, shift_size, seed=seed, threads=threads)
    assert visits.dtype == np.uint64
    np.testing.assert_array_equal(visits, expected)
    assert visits.sum() == points * (max(moves, 0) + 1)


def counted(fitness, starts, positions):
    """The visits of the starts and of every position, counted by numpy."""
    counts = np.zeros(fitness.shape, np.uint64)
    np.add.at(counts, (starts[:, 0] + 1, starts[:, 1] + 1), 1)
    np.add.at(counts, (positions[..., 0].ravel() + 1, positions[..., 1].ravel() + 1), 1)
    return counts


@pytest.mark.parametrize("seed, threads, moves, shift_size", [
    (1, None, 1000, 1000),
    (2**63, 1, 333, 3),
    (7, 4, 2500, 1),        # one slot: every move is fixed by its cell
])
def test_walk_is_what_density_counts(example, seed, threads, moves, shift_size):
    fitness, starts = example
    positions = random_move.walk(fitness, starts, moves, shift_size, seed=seed, threads=threads)
    assert positions.dtype == np.int32 and positions.shape == (len(starts), moves, 2)
    np.testing.assert_array_equal(counted(fitness, starts, positions),
                                  random_move.density(fitness, starts, moves, shift_size,
                                                      seed=seed, threads=threads))
    # The law: each move stays or steps to one of the 8 neighbours, and only
    # onto a cell of positive fitness.
    path = np.concatenate([starts[:, None, :].astype(np.int32), positions], axis=1)
    steps = np.diff(path, axis=1)
    assert np.abs(steps).max() <= 1
    assert (fitness[positions[..., 0] + 1, positions[..., 1] + 1] > 0).all()


def test_a_seed_is_any_integer(example):
    fitness, starts = example
    expected = random_move.density(fitness, starts, 100, 10, seed=2**64 - 2)
    for seed in (np.uint64(2**64 - 2), np.array(2**64 - 2, dtype=np.uint64)):
        np.testing.assert_array_equal(random_move.density(fitness, starts, 100, 10, seed=seed),
                                      expected)


def test_walks_of_a_seed_are_the_same_on_any_threads_and_differ_by_seed(example):
    fitness, starts = example
    many = np.repeat(starts, 25, axis=0)   # 100 points, several groups per thread
    walks = [random_move.walk(fitness, many, 200, 1000, seed=3, threads=t) for t in (1, 2, 15)]
    for other in walks[1:]:
        np.testing.assert_array_equal(walks[0], other)
    assert not np.array_equal(walks[0], random_move.walk(fitness, many, 200, 1000, seed=4))
    # Without a seed each call draws its own.
    assert not np.array_equal(random_move.walk(fitness, many, 200, 1000),
                              random_move.walk(fitness, many, 200, 1000))


@pytest.mark.parametrize("convert_fitness, convert_starts", [
    (lambda f: f.tolist(), lambda s: s.tolist()),
    (lambda f: np.asfortranarray(f), lambda s: s.astype(np.int32)),
    (lambda f: np.repeat(f, 2, axis=1)[:, ::2], lambda s: s.astype(np.uint16)),
    (lambda f: np.rint(f * 100).astype(np.int64) / 100, lambda s: np.asfortranarray(s)),
])
def test_any_array_form_gives_the_same_visits(example, convert_fitness, convert_starts):
    fitness, starts = example
    expected = random_move.density(fitness, starts, 300, 1000, seed=9)
    np.testing.assert_array_equal(
        random_move.density(convert_fitness(fitness), convert_starts(starts), 300, 1000, seed=9),
        expected)


def test_a_float64_landscape_is_not_copied():
    fitness = random_move.add_frame(np.ones((1000, 1000)))
    starts = np.array([[0, 0]])
    tracemalloc.start()
    try:
        peaks = []
        for given in (fitness, np.asfortranarray(fitness)):
            tracemalloc.reset_peak()
            before = tracemalloc.get_traced_memory()[0]
            visits = random_move.density(given, starts, 10, 10, seed=1)
            peaks.append(tracemalloc.get_traced_memory()[1] - before)
            del visits
    finally:
        tracemalloc.stop()
    # The result is the only array made; a Fortran-ordered one is converted.
    assert peaks[0] < fitness.nbytes * 1.5
    assert peaks[1] >= fitness.nbytes * 2


IN_PLACE_TYPES = [np.float32, np.float64, np.int8, np.int16, np.int32, np.int64, np.uint8,
                  np.uint16, np.uint32, np.uint64, np.bool_]


@pytest.mark.parametrize("dtype", IN_PLACE_TYPES + [np.float16, np.dtype(">f4")])
def test_every_element_type_gives_the_visits_and_walks_of_its_float64_copy(example, dtype):
    fitness, starts = example
    # Values each type holds: the landscape's own for the floats, whole
    # numbers for the integers (beyond 2^53 for the 64-bit ones, where the
    # conversion to float64 rounds).
    if np.dtype(dtype).kind == "f":
        given = fitness.astype(dtype)
    elif np.dtype(dtype).kind == "b":
        given = fitness > np.median(fitness)
    elif np.dtype(dtype).itemsize == 8:
        given = (np.rint(fitness * 1000).astype(np.uint64) + (fitness > 0) * 2**60).astype(dtype)
    else:
        given = np.rint(fitness * 100).astype(dtype)
    copy = given.astype(np.float64)
    for function in (random_move.density, random_move.walk):
        np.testing.assert_array_equal(function(given, starts, 500, 1000, seed=4, threads=2),
                                      function(copy, starts, 500, 1000, seed=4, threads=2))


def peak_of(function):
    """The peak of memory traced while function() runs, beyond what was held."""
    tracemalloc.start()
    try:
        before = tracemalloc.get_traced_memory()[0]
        result = function()
        return tracemalloc.get_traced_memory()[1] - before, result
    finally:
        tracemalloc.stop()


@pytest.mark.parametrize("dtype", [np.float32, np.int16, np.uint8])
def test_a_landscape_of_a_type_read_in_place_is_not_copied(dtype):
    fitness = random_move.add_frame(np.ones((1000, 1000))).astype(dtype)
    starts = np.array([[0, 0]])
    visits_bytes = fitness.size * 8
    peak, _ = peak_of(lambda: random_move.density(fitness, starts, 10, 10, seed=1))
    # The visits are the only array made.
    assert peak < visits_bytes + fitness.nbytes / 2
    # One that is not C-contiguous is copied once, in its own type.
    fortran = np.asfortranarray(fitness)
    peak, _ = peak_of(lambda: random_move.density(fortran, starts, 10, 10, seed=1))
    assert visits_bytes + fitness.nbytes <= peak < visits_bytes + fitness.nbytes * 1.5


@pytest.mark.parametrize("function", [random_move.density, random_move.walk])
def test_small_and_empty_studies(example, function):
    fitness, starts = example
    no_starts = function(fitness, np.empty((0, 2), np.int64), 10, 10, seed=1)
    assert not no_starts.any()
    assert function(fitness, [], 10, 10, seed=1).shape == no_starts.shape
    stays = function(fitness, starts, 0, 0, seed=1)   # no moves: no table needed
    if function is random_move.walk:
        assert stays.shape == (len(starts), 0, 2)
    else:
        np.testing.assert_array_equal(stays, counted(fitness, starts, np.empty((0, 0, 2), int)))


FRAMED = random_move.add_frame(np.ones((3, 4)))


@pytest.mark.parametrize("change, text", [
    (dict(shift_size=0),
     'invalid value "0" for flag -shift_size: must be at least 1 when -num_of_move is positive'),
    (dict(shift_size=-5),
     'invalid value "-5" for flag -shift_size: must be at least 1 when -num_of_move is positive'),
    (dict(starts=[[0, 0], [4, 0]]),
     "starts line 2: start position 4 0 lies outside the grid, whose x runs from -1 to 3 "
     "and y from -1 to 4"),
    (dict(starts=[[0, -2]]),
     "starts line 1: start position 0 -2 lies outside the grid, whose x runs from -1 to 3 "
     "and y from -1 to 4"),
    (dict(fitness=np.ones((3, 3))),
     'fitness line 1 field 1: "1" is on the border: the matrix needs a zero frame, a first '
     "and last line and a first and last field of 0"),
    (dict(fitness=np.pad(np.ones((2, 2)), 1, constant_values=0) + np.eye(4) * 0.5),
     'fitness line 1 field 1: "0.5" is on the border: the matrix needs a zero frame, a first '
     "and last line and a first and last field of 0"),
    (dict(fitness=np.ones(5)), "fitness must be a 2-D array (rows x columns), not one of 1 "
                               "dimensions"),
    (dict(fitness=[["0", "1"]]), "fitness must hold real numbers, not <U1"),
    (dict(fitness=np.zeros((3, 3), complex)), "fitness must hold real numbers, not complex128"),
    (dict(starts=[0, 0]), "starts must be an n x 2 array of positions (row, column), not 2"),
    (dict(starts=[[0, 0, 0]]),
     "starts must be an n x 2 array of positions (row, column), not 1 x 3"),
    (dict(starts=[[0.0, 1.0]]), "starts must hold integers, not float64"),
    (dict(starts=np.array([[2**63, 0]], np.uint64)),
     "starts hold a position beyond the 64-bit range"),
    (dict(seed=-1), 'invalid value "-1" for flag -seed: value out of range'),
    (dict(seed=2**64), 'invalid value "18446744073709551616" for flag -seed: value out of range'),
    (dict(seed=1.5), "seed must be an integer from 0 to 2**64 - 1, not 1.5"),
    (dict(seed="7"), "seed must be an integer from 0 to 2**64 - 1, not '7'"),
    (dict(threads=0), "threads must be at least 1, not 0"),
])
@pytest.mark.parametrize("function", [random_move.density, random_move.walk])
def test_refusals(function, change, text):
    arguments = dict(fitness=FRAMED, starts=[[0, 0]], moves=5, shift_size=10, seed=1)
    arguments.update(change)
    with pytest.raises(ValueError) as error:
        function(**arguments)
    assert str(error.value) == text


def program_error(args, cwd):
    """The error line of a program that refuses its input: a fatal stop's
    text, or an option error's first line."""
    run = subprocess.run(args, cwd=cwd, capture_output=True, text=True)
    assert run.returncode in (1, 2), run.stderr
    if run.returncode == 2:
        return run.stderr.splitlines()[0]
    return FATAL_LINE.match(run.stderr).group(1)


@pytest.mark.parametrize("matrix_text, starts_text, shift_size", [
    ("0 0 0\n3 1 0\n0 0 0\n", "0 0\n", 1),           # a non-zero cell on the frame
    ("0 0 0 0\n0 1 1 0\n0 0 0 0\n", "0 0\n2 2\n", 1),  # a start off the grid
    ("0 0 0\n0 1 0\n0 0 0\n", "0 0\n", 0),            # no table to draw from
])
@pytest.mark.parametrize("name", ["random_move", "random_move_density"])
def test_the_checks_are_the_programs(tmp_path, write, name, matrix_text, starts_text,
                                     shift_size):
    """The files are named as the module names its arguments, so that the
    texts are the same word for word."""
    matrix, starts = write("fitness", matrix_text), write("starts", starts_text)
    points = str(len(starts_text.splitlines()))
    command = [program(name), "-num_of_point", points, "-num_of_move", "1", "-shift_size",
               str(shift_size), "-matrix", "fitness", "-original_coordinate", "starts"]
    if name == "random_move_density":
        command += ["-out", "v.npy"]
    expected = program_error(command, tmp_path)
    fitness = np.loadtxt(matrix, ndmin=2)
    with pytest.raises(ValueError) as error:
        random_move.density(fitness, random_move.read_starts(starts), 1, shift_size, seed=1)
    assert str(error.value) == expected


@pytest.mark.parametrize("seed", [-1, 2**64, -2**70])
def test_a_seed_out_of_range_is_refused_as_the_program_refuses_it(tmp_path, seed):
    expected = program_error([program("random_move_density"), "-seed", str(seed),
                              "-out", "v.npy"], tmp_path)
    with pytest.raises(ValueError) as error:
        random_move.density(FRAMED, [[0, 0]], 1, 1, seed=seed)
    assert str(error.value) == expected


def test_a_walk_too_large_for_memory_is_refused_before_it_starts():
    starts = np.zeros((10**6, 2), np.int64)
    with pytest.raises(MemoryError, match=r"^walk\(\): the positions of 1000000 points of "
                                          r"1000000000 moves need 7\.1 PiB, more than the "
                                          r"[0-9.]+ [KMGTPE]iB of this machine's memory; "
                                          r"density\(\) counts their visits without keeping "
                                          r"them$"):
        random_move.walk(FRAMED, starts, 10**9, 10, seed=1)


def test_progress_reports_the_end(example):
    fitness, starts = example
    reports = []
    random_move.density(fitness, starts, 1000, 100, seed=1,
                        progress=lambda points, moves: reports.append((points, moves)))
    assert reports and reports[-1] == (len(starts), len(starts) * 1000)
    assert all(a[1] <= b[1] for a, b in zip(reports, reports[1:]))


class Stop(Exception):
    pass


def stop(points, moves_done):
    raise Stop(f"after {moves_done} moves")


@pytest.mark.parametrize("function, moves", [(random_move.density, ENDLESS),
                                             (random_move.walk, 1000)])
@pytest.mark.parametrize("progress, exception", [
    (stop, Stop),
    (lambda: None, TypeError),     # takes no (points, moves)
    (42, TypeError),               # not callable
])
def test_an_exception_in_progress_stops_the_walk(example, function, moves, progress, exception):
    fitness, starts = example
    with pytest.raises(exception):
        function(fitness, starts, moves, 1000, seed=1, progress=progress)


def interrupt_after_first_report(work=None):
    """A progress callable, and a thread that waits for its first report,
    runs `work` (Python code, which needs the GIL) and then sends SIGINT. The
    callable is a builtin, SimpleQueue.put(points_done, block=moves_done):
    calling it runs no Python code, so only the walk's own stop check can see
    the signal. Returns the callable, the thread, the queue of the points done
    of each report after the first, and what `work` returned."""
    reports = queue.SimpleQueue()
    outcome = {}
    def interrupt():
        reports.get()
        if work:
            outcome["work"] = work()
        os.kill(os.getpid(), signal.SIGINT)
    helper = threading.Thread(target=interrupt)
    helper.start()
    return reports.put, helper, reports, outcome


@pytest.mark.parametrize("function, moves", [
    (random_move.density, ENDLESS),
    # walk keeps every position, so its study is as long as a small
    # machine's memory allows (640 MB, touched only as far as it gets): a
    # second or more on one thread, far beyond a stop within a tenth of a
    # second of its first report.
    (random_move.walk, 5_000_000),
])
def test_ctrl_c_stops_a_long_walk(example, function, moves):
    fitness, starts = example
    starts = np.repeat(starts, 4, axis=0)
    progress, helper, reports, _ = interrupt_after_first_report()
    with pytest.raises(KeyboardInterrupt):
        function(fitness, starts, moves, 1000, seed=1, threads=1, progress=progress)
    helper.join()
    # Stopped, not run to its end and interrupted afterwards: the final
    # report, with every point done, never came.
    while not reports.empty():
        assert reports.get() < len(starts)


def test_other_threads_run_during_a_walk(example):
    fitness, starts = example
    # The helper computes in Python while the walk runs; only then does it
    # interrupt the walk, which would otherwise never end.
    progress, helper, _, outcome = interrupt_after_first_report(
        lambda: sum(k * k for k in range(200_000)))
    with pytest.raises(KeyboardInterrupt):
        random_move.density(fitness, starts, ENDLESS, 1000, seed=1, progress=progress)
    helper.join()
    assert outcome["work"] == sum(k * k for k in range(200_000))


def exact_density(fitness, starts, moves, shift_size, seed, **keywords):
    return random_move.density(fitness, starts, moves, shift_size, exact=True, **keywords)


@pytest.mark.parametrize("function, moves", [(random_move.density, ENDLESS),
                                             (random_move.walk, 5_000_000),
                                             (exact_density, ENDLESS),
                                             (random_move.connectivity, ENDLESS)])
def test_a_stop_callable_ends_a_walk_off_the_main_thread(example, function, moves):
    """Off the main thread no Ctrl-C is seen (QGIS's Processing runs there):
    `stop` is polled while the points walk, without any progress callable,
    and what it raises ends a walk that would otherwise never end, before
    its end."""
    fitness, starts = example
    starts = np.repeat(starts, 4, axis=0)
    polls, outcome = [], []
    cancel = threading.Event()

    def stop():
        polls.append(cancel.is_set())
        if len(polls) == 3:
            cancel.set()
        if cancel.is_set():
            raise Stop("cancelled")

    def call():
        try:
            function(fitness, starts, moves, 1000, seed=1, threads=1, stop=stop)
        except Stop as stopped:
            outcome.append(stopped)

    helper = threading.Thread(target=call)
    helper.start()
    helper.join(60)
    assert not helper.is_alive() and len(outcome) == 1
    # Polled while it walked, and not again once it had raised.
    assert polls == [False, False, False]


def test_a_call_beside_another_walks_on_threads_of_its_own_and_is_watched(example):
    """A call made while another Python thread's call walks is not left to
    its calling thread alone: it walks on threads of its own while its
    caller watches it, so that its progress comes, and a stop is seen, while
    it walks rather than after it."""
    fitness, starts = example
    starts = np.repeat(starts, 4, axis=0)
    first_walking, finish_first = threading.Event(), threading.Event()
    first_outcome = []

    def first_progress(points, moves_done):
        first_walking.set()
        if finish_first.is_set():
            raise Stop("enough")

    def first():
        try:
            random_move.density(fitness, starts, ENDLESS, 1000, seed=1, threads=2,
                                progress=first_progress)
        except Stop as stopped:
            first_outcome.append(stopped)

    helper = threading.Thread(target=first)
    helper.start()
    try:
        assert first_walking.wait(60)
        # A second or more on one thread; a stop at its first report, a tenth
        # of a second in, ends it long before.
        moves = 20_000_000
        first_report = []

        def second_progress(points, moves_done):
            first_report.append(moves_done)
            raise Stop()

        with pytest.raises(Stop):
            random_move.density(fitness, starts, moves, 1000, seed=2, threads=4,
                                progress=second_progress)
    finally:
        finish_first.set()
        helper.join()
    assert len(first_outcome) == 1
    assert first_report and first_report[0] < len(starts) * moves


HUGE = random_move.add_frame(np.full((3, 3), 1e308))


@pytest.mark.parametrize("function", [random_move.density, random_move.walk])
def test_a_walk_that_cannot_move_is_warned_of_once_a_call(function, recwarn):
    """Cells the shift tables freeze, and directions they drop, are warned of
    in the programs' words, once a call; the result is the law's all the
    same, and fine slots warn of nothing."""
    stays = function(HUGE, [[1, 1]], 30, 1000, seed=1)
    warned = [w for w in recwarn.list if issubclass(w.category, RuntimeWarning)]
    assert len(warned) == 1
    assert warned[0].filename == __file__   # the caller's line
    assert str(warned[0].message) == (
        "9 cells of positive fitness beside one of positive fitness can never be left: no slot "
        "of -shift_size 1000 leads to a neighbour (the first: fitness line 2 field 2, position "
        "0 0, whose nine values sum past the largest double)")
    if function is random_move.walk:
        assert (stays == 1).all()
    else:
        assert stays[2, 2] == 31
    recwarn.clear()
    ones = random_move.add_frame(np.ones((10, 10)))
    function(ones, [[1, 1]], 30, 7, seed=1)
    (cut,) = [str(w.message) for w in recwarn.list]
    assert cut.startswith("64 of the 100 cells with positive chances (64 %) lose a direction of "
                          "positive chance to -shift_size 7: ")
    assert cut.endswith("(the first: fitness line 3 field 3, position 1 1, loses rightBottom "
                        "and leftBottom)")
    recwarn.clear()
    function(ones, [[1, 1]], 30, 1000, seed=1)
    function(HUGE, [[1, 1]], 0, 1000, seed=1)  # no move, no walk to warn of
    assert not recwarn.list


def test_the_warning_may_be_made_an_error():
    """Under a warnings filter that makes it one, the warning stops the call
    before the walk."""
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("error", RuntimeWarning)
        with pytest.raises(RuntimeWarning, match="can never be left"):
            random_move.density(HUGE, [[1, 1]], ENDLESS, 1000, seed=1)
