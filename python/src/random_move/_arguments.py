"""Checking the arguments users pass: whole numbers, as ints or as floats
that are whole (``1e5``), refused with a short message that names the
argument and never shows the value's whole contents."""
from __future__ import annotations

import math
import operator
from typing import Any, Optional

import numpy as np

from . import _core

# Beyond 2**53 a float no longer holds every whole number.
_FLOAT_WHOLE_LIMIT = 1 << 53
_INT64_MIN, _INT64_END = -(1 << 63), 1 << 63


def describe(value: Any) -> str:
    """A short name for a value in a message: its repr when short, else its
    kind (an array's type and shape)."""
    if isinstance(value, np.ndarray):
        return f"a {type(value).__module__}.{type(value).__name__} of shape {value.shape}"
    text = repr(value)
    return text if len(text) <= 40 else f"a {type(value).__name__}"


def whole(value: Any, name: str) -> int:
    """`value` as an int: any integer (numpy's included), or a float that is
    whole, up to 2**53 in size; refused in words that name `name`."""
    if isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} must be a whole number, not {value!r}")
    try:
        number = operator.index(value)
    except TypeError:
        if not isinstance(value, (float, np.floating)):
            raise TypeError(f"{name} must be a whole number, not {describe(value)}") from None
        if not (math.isfinite(value) and float(value).is_integer()):
            raise ValueError(f"{name} must be a whole number, not {describe(value)}") from None
        if abs(float(value)) > _FLOAT_WHOLE_LIMIT:
            raise ValueError(f"{name} is {describe(value)}, beyond 2**53, where a float no longer "
                             "holds every whole number: give it as an int") from None
        number = int(value)
    if not _INT64_MIN <= number < _INT64_END:
        raise ValueError(f"{name} must be a whole number from -2**63 to 2**63 - 1, not {number}")
    return number


def switch(value: Any, name: str) -> bool:
    """`value` as a bool: True or False (numpy's too); anything else is
    refused, so that a count or a string given by mistake is said."""
    if isinstance(value, (bool, np.bool_)):
        return bool(value)
    raise TypeError(f"{name} must be True or False, not {describe(value)}")


def optional_whole(value: Any, name: str) -> Optional[int]:
    return None if value is None else whole(value, name)


def seed_of(seed: Any) -> int:
    """The seed of a call: the one given (an integer, or a float that is
    whole, up to 2**53), or one drawn from the operating system's
    cryptographic source. A seed out of 0 to 2**64 - 1 is refused by the
    walk in the programs' words for -seed."""
    if seed is None:
        return int(_core.draw_seed())
    if isinstance(seed, (float, np.floating)) and math.isfinite(seed) and \
            float(seed).is_integer() and abs(float(seed)) <= _FLOAT_WHOLE_LIMIT:
        return int(seed)
    try:
        if isinstance(seed, (bool, np.bool_)):
            raise TypeError
        return operator.index(seed)
    except TypeError:
        raise ValueError(
            f"seed must be an integer from 0 to 2**64 - 1, not {describe(seed)}") from None


def resistance_of(values: Any) -> bool:
    """Whether a raster's `values` are resistances (random_move_gis import
    -values resistance: the fitness is 1 / value) rather than fitness."""
    if isinstance(values, str) and values in ("fitness", "resistance"):
        return values == "resistance"
    raise ValueError(f'values must be "fitness" or "resistance", not {describe(values)}')
