"""Progress of a walk: ``progress=True`` shows a tqdm bar where tqdm is
installed (its notebook form in a notebook, through tqdm.auto), else the
programs' progress line on standard error; a callable is called as
``progress(points_done, moves_done)``; None or False shows nothing. A bar or
a line appears only for a walk that lasts over a second."""
from __future__ import annotations

import contextlib
import sys
import time
from typing import Any, Callable, Iterator, Optional

from . import _core
from ._arguments import describe

Reporter = Callable[[int, int], None]

# Neither a bar nor a line for a walk shorter than this.
_DELAY_SECONDS = 1.0


@contextlib.contextmanager
def reporter(progress: Any, points: int, moves: int) -> Iterator[Optional[Reporter]]:
    """The callable to hand the walk for `progress`, closed afterwards."""
    if progress is None or progress is False:
        yield None
    elif progress is True:
        total = points * max(moves, 0)
        bar_class = _tqdm_class()
        if bar_class is None:
            with _line(points, total) as report:
                yield report
        else:
            with _bar(bar_class, total) as report:
                yield report
    elif callable(progress):
        yield progress
    else:
        raise TypeError("progress must be None, True or a callable progress(points_done, "
                        f"moves_done), not {describe(progress)}")


def _tqdm_class() -> Any:
    """tqdm.auto's bar (the notebook one in a notebook), None without tqdm.
    The notebook bar is an ipywidgets widget; before ipywidgets 7 (Debian 12
    packages 6) Jupyter cannot read it, so tqdm's text bar stands in."""
    try:
        from tqdm.auto import tqdm
    except ImportError:
        return None
    try:
        from tqdm.notebook import tqdm as notebook_bar
    except ImportError:
        return tqdm
    if isinstance(tqdm, type) and issubclass(tqdm, notebook_bar):
        try:
            import ipywidgets
            major = int(str(ipywidgets.__version__).split(".")[0])
        except (ImportError, ValueError, AttributeError):
            major = 0
        if major < 7:
            from tqdm.std import tqdm
    return tqdm


@contextlib.contextmanager
def _bar(tqdm: Any, total: int) -> Iterator[Reporter]:
    bar = tqdm(total=total, unit="move", unit_scale=True, delay=_DELAY_SECONDS, leave=False)

    def report(points_done: int, moves_done: int) -> None:
        bar.update(moves_done - bar.n)

    try:
        yield report
    finally:
        bar.close()


@contextlib.contextmanager
def _line(points: int, total: int) -> Iterator[Reporter]:
    """The programs' line, redrawn in place with a carriage return, since
    the caller's standard error may be a notebook's rather than a terminal."""
    start = time.monotonic()
    drawn = [0]

    def report(points_done: int, moves_done: int) -> None:
        seconds = time.monotonic() - start
        if seconds < _DELAY_SECONDS:
            return
        text = _core.progress_text(points_done, points, moves_done, total, seconds)
        sys.stderr.write("\r" + text.ljust(drawn[0]))
        sys.stderr.flush()
        drawn[0] = max(drawn[0], len(text))

    try:
        yield report
    finally:
        if drawn[0]:
            sys.stderr.write("\r" + " " * drawn[0] + "\r")
            sys.stderr.flush()
