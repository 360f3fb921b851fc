"""progress=True: a tqdm bar where tqdm is installed, else the programs'
progress line on standard error, each only for a walk over a second (the
delay is set to 0 here); a callable keeps its meaning; None shows nothing."""
import sys

import numpy as np
import pytest

import random_move
from random_move import _progress

LAND = random_move.add_frame(np.ones((30, 30)))
STARTS = np.zeros((4, 2), np.int64)


@pytest.fixture
def no_delay(monkeypatch):
    monkeypatch.setattr(_progress, "_DELAY_SECONDS", 0.0)


def test_a_tqdm_bar_counts_every_move(no_delay, monkeypatch):
    tqdm_auto = pytest.importorskip("tqdm.auto", reason="tqdm is not installed (python3-tqdm)")
    bars = []

    class Recording(tqdm_auto.tqdm):
        def __init__(self, *args, **kwargs):
            kwargs["file"] = open("/dev/null", "w")
            super().__init__(*args, **kwargs)
            bars.append(self)

        def close(self):
            self.closed_at = self.n
            super().close()

    monkeypatch.setattr(tqdm_auto, "tqdm", Recording)
    visits = random_move.density(LAND, STARTS, 50000, 100, seed=1, progress=True)
    assert len(bars) == 1 and bars[0].total == 4 * 50000 and bars[0].closed_at == 4 * 50000
    np.testing.assert_array_equal(visits, random_move.density(LAND, STARTS, 50000, 100, seed=1))


def test_without_tqdm_the_programs_line_is_drawn_and_erased(no_delay, monkeypatch, capsys):
    monkeypatch.setitem(sys.modules, "tqdm.auto", None)   # import fails as if not installed
    monkeypatch.setitem(sys.modules, "tqdm", None)
    random_move.walk(LAND, STARTS, 50000, 100, seed=1, progress=True)
    err = capsys.readouterr().err
    assert "\r4 of 4 points done, " in err and " moves/s, " in err and " left" in err
    last = err.rsplit("\r", 2)
    assert last[-1] == "" and last[-2].strip() == ""   # erased at the end


@pytest.mark.parametrize("progress", [None, False])
def test_nothing_is_shown_unless_asked(no_delay, progress, capsys):
    random_move.density(LAND, STARTS, 50000, 100, seed=1, progress=progress)
    assert capsys.readouterr() == ("", "")


def test_a_callable_is_called_with_points_and_moves_done():
    calls = []
    random_move.density(LAND, STARTS, 50000, 100, seed=1, progress=lambda p, m: calls.append((p, m)))
    assert calls[-1] == (4, 4 * 50000)
