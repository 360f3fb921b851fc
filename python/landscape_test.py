"""add_frame: a raster band becomes a landscape with its zero frame, from any
array of real numbers, and anything else is refused."""
import numpy as np
import pytest

import random_move

BAND = np.arange(1, 7, dtype=np.float64).reshape(2, 3)


@pytest.mark.parametrize("interior", [
    BAND,
    BAND.tolist(),
    BAND.astype(np.float32),
    BAND.astype(np.int16),
    np.asfortranarray(BAND),
    np.repeat(BAND, 2, axis=1)[:, ::2],                                      # strided
    np.hstack([BAND, BAND])[:, :3],                                          # a view
])
def test_add_frame(interior):
    framed = random_move.add_frame(interior)
    assert framed.dtype == np.float64 and framed.shape == (4, 5) and framed.flags.c_contiguous
    np.testing.assert_array_equal(framed[1:-1, 1:-1], BAND)
    framed[1:-1, 1:-1] = 0
    assert not framed.any()


def test_add_frame_keeps_special_values():
    framed = random_move.add_frame([[np.nan, -np.inf], [-0.0, 1e-300]])
    assert np.isnan(framed[1, 1]) and framed[1, 2] == -np.inf and np.signbit(framed[2, 1])
    assert framed[2, 2] == 1e-300


def test_add_frame_of_nothing():
    assert random_move.add_frame(np.empty((0, 0))).shape == (2, 2)


@pytest.mark.parametrize("interior, text", [
    ([1.0, 2.0], "interior must be a 2-D array (rows x columns), not one of 1 dimensions"),
    (np.ones((2, 2, 2)), "interior must be a 2-D array (rows x columns), not one of 3 dimensions"),
    (5.0, "interior must be a 2-D array (rows x columns), not one of 0 dimensions"),
    ([["a", "b"]], "interior must hold real numbers, not <U1"),
    (np.ones((2, 2), dtype=complex), "interior must hold real numbers, not complex128"),
    (np.array([[None, 1]]), "interior must hold real numbers, not object"),
])
def test_add_frame_refuses(interior, text):
    with pytest.raises(ValueError) as error:
        random_move.add_frame(interior)
    assert str(error.value) == text
