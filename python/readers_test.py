"""read_matrix, read_starts and read_trajectories: the programs' grammar, and
for every fault the exception type and the programs' very text."""
import errno
import os
import subprocess

import numpy as np
import pytest

import random_move
from conftest import SOURCE_DIR, fatal_text, program

FRAME_3X3 = "0 0 0\n0 5 0\n0 0 0\n"


@pytest.mark.parametrize("text, expected", [
    (FRAME_3X3, [[0, 0, 0], [0, 5, 0], [0, 0, 0]]),
    (FRAME_3X3.replace("\n", "\r\n"), [[0, 0, 0], [0, 5, 0], [0, 0, 0]]),
    ("0 0 0\n0 7 0\n0 0 0", [[0, 0, 0], [0, 7, 0], [0, 0, 0]]),  # no final line end
    ("0 0 0 0 0 0 0\n0 0x1p3 +2_5 -0 1e-400 5. 0\n0 0 0 0 0 0 0\n",  # the full number grammar
     [[0] * 7, [0, 8, 25, 0, 0, 5, 0], [0] * 7]),
])
def test_read_matrix_values(write, text, expected):
    values = random_move.read_matrix(write("m.txt", text))
    assert values.dtype == np.float64 and values.flags.c_contiguous
    np.testing.assert_array_equal(values, np.array(expected, dtype=float))


def test_paths_may_be_path_like_or_bytes(write):
    import pathlib
    path = write("m.txt", FRAME_3X3)
    for given in (pathlib.Path(path), path.encode()):
        assert random_move.read_matrix(given)[1, 1] == 5


def test_read_matrix_special_values(write):
    values = random_move.read_matrix(
        write("m.txt", "0 0 0 0 0\n0 inf -Infinity nan 0\n-0 0 0 0 0\n"))
    assert values[1, 1] == np.inf and values[1, 2] == -np.inf and np.isnan(values[1, 3])
    assert np.signbit(values[2, 0])


def test_read_matrix_empty_file(write):
    assert random_move.read_matrix(write("m.txt", "")).shape == (0, 0)


@pytest.mark.parametrize("text", [
    "0 0 0\n0 abc 0\n0 0 0\n",   # a field that does not parse
    "0 0 0\n0 0\n",              # a row of another width
    "0  0\n",                    # an empty field between two spaces
    "0 0 0\n3 1 0\n0 0 0\n",     # a non-zero cell on the frame
    "0 0 \n",                    # a trailing space
    "0 0\n\n",                   # an empty last line
    "\ufeff0 0\n",               # a byte-order mark
    "1e400 0\n",                 # out of range
])
def test_read_matrix_errors_are_the_programs(tmp_path, write, text):
    path = write("m.txt", text)
    with pytest.raises(ValueError) as error:
        random_move.read_matrix(path)
    expected = fatal_text([program("random_move"), "-matrix", path], tmp_path)
    assert str(error.value) == expected


@pytest.mark.parametrize("make, exception, errno_value", [
    (lambda folder: str(folder / "missing.txt"), FileNotFoundError, errno.ENOENT),
    (lambda folder: str(folder), IsADirectoryError, errno.EISDIR),  # a directory: read fails
    (lambda folder: "", FileNotFoundError, errno.ENOENT),          # the empty path
])
@pytest.mark.parametrize("reader", [random_move.read_matrix, random_move.read_starts])
def test_unreadable_files_are_os_errors(tmp_path, reader, make, exception, errno_value):
    """The OSError is the one Python makes of the system's errno, and its
    text is the programs'."""
    path = make(tmp_path)
    with pytest.raises(exception) as error:
        reader(path)
    text = fatal_text([program("random_move"), "-matrix", path], tmp_path)
    assert (error.value.errno, error.value.strerror) == (errno_value, text)
    assert str(error.value) == f"[Errno {errno_value}] {text}"


@pytest.mark.parametrize("text, expected", [
    ("2 3\n-1 4 9\n", [[2, 3], [-1, 4]]),      # fields after the second are ignored
    ("007 +5\r\n", [[7, 5]]),                  # decimal, never octal; CR LF
    ("9223372036854775807 0", [[2**63 - 1, 0]]),
    ("", np.empty((0, 2))),
])
def test_read_starts_values(write, text, expected):
    starts = random_move.read_starts(write("s.txt", text))
    assert starts.dtype == np.int64 and starts.shape == np.shape(expected)
    np.testing.assert_array_equal(starts, expected)


@pytest.mark.parametrize("text", [
    "a 3\n",           # not an integer
    "2 3.0\n",         # not a decimal integer
    "0x10 1\n",        # no base prefixes
    "2\n",             # a single field
    "1 1\n\n",         # an empty last line
    "9223372036854775808 0\n",
])
def test_read_starts_errors_are_the_programs(tmp_path, write, text):
    matrix = write("m.txt", "0 0 0 0\n0 1 1 0\n0 1 1 0\n0 0 0 0\n")
    path = write("s.txt", text)
    with pytest.raises(ValueError) as error:
        random_move.read_starts(path)
    expected = fatal_text([program("random_move"), "-matrix", matrix,
                           "-original_coordinate", path], tmp_path)
    assert str(error.value) == expected


@pytest.fixture
def run_folder(tmp_path, write):
    """A run's folder with the files of points 0, 1 and 10."""
    write("p0.txt", "0,1\n1,1\n-1,2\n")
    write("p1.txt", "")
    write("p10.txt", "3,4\n")
    write("p01.txt", "9,9\n")   # no file of a run: p01 is not how 1 is written
    return tmp_path


def test_read_trajectories_every_file(run_folder):
    with pytest.warns(RuntimeWarning) as warned:
        runs = random_move.read_trajectories(str(run_folder))
    # Files that skip a number are said: they are not all one run's.
    assert [str(w.message) for w in warned] == [
        f"{run_folder} has no p2.txt, p3.txt, p4.txt or 5 others, though it holds p0.txt to "
        "p10.txt: a run writes every file from p0.txt to its last, so some of its files are "
        "missing"]
    assert warned[0].filename == __file__
    assert list(runs) == [0, 1, 10]
    for positions in runs.values():
        assert positions.dtype == np.int32 and positions.ndim == 2 and positions.shape[1] == 2
    np.testing.assert_array_equal(runs[0], [[0, 1], [1, 1], [-1, 2]])
    assert runs[1].shape == (0, 2)
    np.testing.assert_array_equal(runs[10], [[3, 4]])


def test_read_trajectories_of_a_run(run_folder, monkeypatch):
    assert list(random_move.read_trajectories(str(run_folder), 2)) == [0, 1]
    monkeypatch.chdir(run_folder)
    assert list(random_move.read_trajectories(num_of_point=1)) == [0]
    assert random_move.read_trajectories(num_of_point=0) == {}


def test_read_trajectories_missing_file(run_folder):
    with pytest.raises(FileNotFoundError) as error:
        random_move.read_trajectories(str(run_folder), 3)
    assert error.value.errno == errno.ENOENT
    assert error.value.strerror == (f"open {run_folder}/p2.txt: No such file or directory: "
                                    "a run of 3 points writes p0.txt to p2.txt")
    # A folder that is a file: the files of the run are refused for that.
    with pytest.raises(NotADirectoryError) as error:
        random_move.read_trajectories(str(run_folder / "p0.txt"), 1)
    assert error.value.errno == errno.ENOTDIR
    assert error.value.strerror == (f"open {run_folder}/p0.txt/p0.txt: Not a directory: "
                                    "a run of 1 point writes p0.txt")
    with pytest.raises(FileNotFoundError) as error:
        random_move.read_trajectories(str(run_folder / "none"))
    assert error.value.strerror == f"open {run_folder}/none: No such file or directory"


def test_read_trajectories_missing_file_is_the_plots(run_folder, write, monkeypatch):
    """A run's missing file, in random_move_plot's words for the same run."""
    matrix = write("m.txt", "0 0 0 0\n0 1 1 0\n0 1 1 0\n0 0 0 0\n")
    starts = write("s.txt", "0 0\n0 1\n1 1\n")
    monkeypatch.chdir(run_folder)
    with pytest.raises(FileNotFoundError) as error:
        random_move.read_trajectories(num_of_point=3)
    expected = fatal_text([program("random_move_plot"), "-matrix", matrix,
                           "-original_coordinate", starts, "-num_of_point", "3",
                           "-density", "d.txt", "-out", "w.png"], run_folder)
    assert error.value.strerror == expected
    assert expected == ("open p2.txt: No such file or directory: "
                        "a run of 3 points writes p0.txt to p2.txt")


@pytest.mark.parametrize("line, shape", [
    ("1;2", None),             # not a position
    ("1,2,3", None),
    (" 1,2", None),
    ("5,2", (4, 4)),           # off the landscape given
    ("-2,0", (4, 4)),
])
def test_read_trajectories_errors_are_the_plots(tmp_path, write, monkeypatch, line, shape):
    write("p0.txt", "0,1\n" + line + "\n")
    matrix = write("m.txt", "0 0 0 0\n0 1 1 0\n0 1 1 0\n0 0 0 0\n")
    starts = write("s.txt", "0 0\n")
    monkeypatch.chdir(tmp_path)
    with pytest.raises(ValueError) as error:
        random_move.read_trajectories(num_of_point=1, shape=shape)
    expected = fatal_text([program("random_move_plot"), "-matrix", matrix,
                           "-original_coordinate", starts, "-num_of_point", "1",
                           "-density", "d.txt", "-out", "w.png"], tmp_path)
    assert str(error.value) == expected


def test_read_trajectories_reads_a_runs_files(tmp_path, write):
    """What random_move writes reads back move for move, on its landscape."""
    matrix = os.path.join(SOURCE_DIR, "examples", "landscape.txt")
    subprocess.run([program("random_move"), "-num_of_point", "2", "-num_of_move", "50",
                    "-shift_size", "1000", "-matrix", matrix, "-original_coordinate",
                    write("s.txt", "5 2\n6 15\n")], cwd=tmp_path, check=True,
                   capture_output=True)
    runs = random_move.read_trajectories(str(tmp_path), 2,
                                         shape=random_move.read_matrix(matrix).shape)
    for k, positions in runs.items():
        lines = (tmp_path / f"p{k}.txt").read_text().splitlines()
        assert [f"{x},{y}" for x, y in positions] == lines


@pytest.mark.parametrize("num_of_point", [None, 2])
def test_a_trajectory_file_that_cannot_be_read_is_its_os_error(tmp_path, write, num_of_point):
    """A directory named as a trajectory file is the IsADirectoryError of the
    system's errno, as read_matrix's is, not a ValueError."""
    write("p0.txt", "0,0\n")
    (tmp_path / "p1.txt").mkdir()
    with pytest.raises(IsADirectoryError) as error:
        random_move.read_trajectories(str(tmp_path), num_of_point)
    assert error.value.errno == errno.EISDIR
    assert error.value.strerror.startswith(f"read {tmp_path}/p1.txt")


# A landscape of uneven chances, so that expected visits are no whole
# numbers, and its starts.
UNEVEN = "0 0 0 0 0 0\n0 1 0 2 7 0\n0 9 3 1e-300 4 0\n0 2 5 1 5 0\n0 1 1 3 1 0\n0 0 0 0 0 0\n"
UNEVEN_STARTS = "0 0\n1 1\n2 3\n3 2\n"


# Its cell of 1e-300 beside larger ones loses a direction to the slots.
@pytest.mark.filterwarnings("ignore::RuntimeWarning")
@pytest.mark.parametrize("mode, out, final", [
    ("-seed", "v.npy", "f.txt"),
    ("-seed", "v.txt", "f.npy"),
    ("-exact", "v.npy", "f.txt"),
    ("-exact", "v.txt", "f.npy"),
])
def test_read_visits_gives_what_random_move_density_wrote(tmp_path, write, mode, out, final):
    """Counts read back as uint64 and -exact's values as the very doubles
    the program computed, in either form of file."""
    matrix, starts = write("m.txt", UNEVEN), write("s.txt", UNEVEN_STARTS)
    mode_options = ["-seed", "7"] if mode == "-seed" else ["-exact"]
    run = subprocess.run([program("random_move_density"), *mode_options, "-num_of_point", "4",
                          "-num_of_move", "60", "-shift_size", "1000", "-matrix", matrix,
                          "-original_coordinate", starts, "-out", out, "-final", final],
                         cwd=tmp_path, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    if mode == "-seed":
        expected = random_move.density(random_move.read_matrix(matrix),
                                       random_move.read_starts(starts), 60, 1000, seed=7,
                                       final=True)
    else:
        expected = random_move.density(random_move.read_matrix(matrix),
                                       random_move.read_starts(starts), 60, 1000, exact=True,
                                       final=True)
    for name, want in ((out, expected.visits), (final, expected.final)):
        path = tmp_path / name
        read = random_move.read_visits(str(path))
        # What the file holds, read without the module's reader: numpy's
        # .npy, or Python's own int() or correctly rounded float().
        if name.endswith(".npy"):
            held = np.load(path)
        else:
            kind = int if want.dtype == np.uint64 else float
            held = np.array([[kind(field) for field in line.split(" ")]
                             for line in path.read_text().splitlines()], dtype=want.dtype)
        assert read.dtype == want.dtype == held.dtype, name
        assert read.shape == want.shape and read.flags.c_contiguous, name
        assert read.tobytes() == np.asarray(want).tobytes() == held.tobytes(), name
    if mode == "-exact":
        assert expected.final.dtype == np.float64 and np.any(expected.final % 1 != 0)


@pytest.mark.parametrize("name, content, expected", [
    ("v.txt", "0 1\n2 18446744073709551615\n", np.array([[0, 1], [2, 2**64 - 1]], np.uint64)),
    ("v.txt", "0 0.5\r\n2 3\r\n", np.array([[0, 0.5], [2, 3]])),  # one decimal: all float64
    ("v.txt", "0 1e-320 0.125\n", np.array([[0, 1e-320, 0.125]])),
    ("v.txt", "0 1 -2\n", np.array([[0.0, 1.0, -2.0]])),  # no count: a value
    ("v.txt", "", np.empty((0, 0), np.uint64)),
    ("v.NPY", np.array([[3, 0], [1, 2**63]], np.uint64), None),
    ("v.npy", np.array([[0.25, 1e300], [5e-324, 2.0]]), None),
    ("v.npy", np.empty((0, 4), np.uint64), None),
])
def test_read_visits_files_of_either_kind(tmp_path, write, name, content, expected):
    if isinstance(content, np.ndarray):
        np.save(tmp_path / "saved.npy", content)
        (tmp_path / "saved.npy").rename(tmp_path / name)
        expected = content
    else:
        write(name, content)
    read = random_move.read_visits(tmp_path / name)
    assert read.dtype == expected.dtype and read.shape == expected.shape
    assert read.tobytes() == expected.tobytes()


def saved_npy(array):
    """The bytes np.save writes for `array`."""
    import io
    buffer = io.BytesIO()
    np.save(buffer, array)
    return buffer.getvalue()


@pytest.mark.parametrize("name, content", [
    ("v.txt", "0 0 0\n0 x 0\n"),                 # a field that is no number
    ("v.txt", "0 0 0\n0 0\n"),                   # a row of another width
    ("v.npy", saved_npy(np.zeros((2, 3), np.float32))),
    ("v.npy", saved_npy(np.zeros((2, 3), ">u8"))),
    ("v.npy", saved_npy(np.zeros(6, np.uint64))),
    ("v.npy", saved_npy(np.asfortranarray(np.zeros((2, 3))))),
    ("v.npy", saved_npy(np.zeros((2, 3), np.uint64))[:-8]),  # cut short
    ("v.npy", "0 0\n0 0\n"),                     # text under a .npy name
])
def test_read_visits_refuses_in_random_move_gis_words(tmp_path, write, name, content):
    """The same words as random_move_gis export -visits for the same file:
    both are the library's reader."""
    path = write(name, content)
    with pytest.raises(ValueError) as error:
        random_move.read_visits(path)
    expected = fatal_text([program("random_move_gis"), "export", "-raster",
                           os.path.join(SOURCE_DIR, "examples", "landscape.tif"), "-visits", path,
                           "-density", str(tmp_path / "d.tif")], tmp_path)
    assert str(error.value) == expected


def test_read_visits_unreadable_is_the_os_error_of_random_move_gis(tmp_path):
    path = str(tmp_path / "none.npy")
    with pytest.raises(FileNotFoundError) as error:
        random_move.read_visits(path)
    expected = fatal_text([program("random_move_gis"), "export", "-raster",
                           os.path.join(SOURCE_DIR, "examples", "landscape.tif"), "-visits", path,
                           "-density", str(tmp_path / "d.tif")], tmp_path)
    assert (error.value.errno, error.value.strerror) == (errno.ENOENT, expected)
