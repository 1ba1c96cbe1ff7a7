"""Turning a Python caller's values into the exact types the extension takes.

Every real number must reach the computation unchanged, so a value that a
double cannot hold exactly (a 64-bit integer above 2**53, a long double with
more digits, a fraction such as 1/3) is refused rather than rounded.
"""

import math
import numbers
import operator

import numpy as np


def _type_name(value):
    kind = type(value)
    return kind.__name__ if kind.__module__ == "builtins" else f"{kind.__module__}.{kind.__name__}"


def _is_bool(value):
    return isinstance(value, (bool, np.bool_))


def population_size(value):
    """n as a Python int; TypeError for anything that is not an integer."""
    if _is_bool(value):
        raise TypeError("n: expected the population size as an int, a whole number of items "
                        f"from 1 up (like 250); got {_type_name(value)} {value!r}")
    try:
        return operator.index(value)
    except TypeError:
        raise TypeError("n: expected the population size as an int, a whole number of items "
                        f"from 1 up (like 250); got {_type_name(value)} {value!r}") from None


def _exact_float(value):
    """value as a float, or None when a double cannot hold it exactly."""
    try:
        converted = float(value)
    except OverflowError:
        return None
    # No comparison may meet a NaN here: the interpreter compares floats with
    # signalling comparisons, which would raise the caller's invalid flag.
    if math.isnan(converted):
        return converted
    if isinstance(value, numbers.Integral):
        # Compared as Python ints: exact at any size.
        return converted if int(value) == converted else None
    # Fractions compare exactly; numpy floats compare in their own precision,
    # which holds every double.
    return converted if value == converted else None


def percentage(value, name):
    """A percentage as a float; TypeError for a non-real, ValueError when inexact."""
    if _is_bool(value) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name}: expected a real number (a percentage, like 5.0); "
                        f"got {_type_name(value)} {value!r}")
    converted = _exact_float(value)
    if converted is None:
        raise ValueError(f"{name}: expected a real number that a double holds exactly; "
                         f"got {value!r}")
    return converted


def _inexact_weight(index, value):
    return ValueError(f"weights: expected real numbers that a double holds exactly; "
                      f"weights[{index}] (K = {index}) is {value!r}")


def _object_weights(array):
    """Weights given as Python objects, one by one."""
    converted = np.empty(array.shape[0], dtype=np.float64)
    for index, value in enumerate(array):
        if _is_bool(value):
            converted[index] = float(value)
            continue
        if not isinstance(value, numbers.Real):
            raise TypeError("weights: expected real numbers; "
                            f"weights[{index}] is {_type_name(value)} {value!r}")
        exact = _exact_float(value)
        if exact is None:
            raise _inexact_weight(index, value)
        converted[index] = exact
    return converted


def _first_inexact_integer(array, converted):
    # Every integer up to 2**53 in magnitude is a double; beyond, compare as
    # Python ints.
    limit = 2**53
    for index in np.flatnonzero((array > limit) | (array < -limit)):
        if int(array[index]) != int(converted[index]):
            return index
    return None


def _unmasked(values, name):
    """A numpy masked array's data when nothing is masked; ValueError when something is.

    Read as a plain array, a masked array would hand over the hidden values
    under its mask as if they were given.
    """
    if not isinstance(values, np.ma.MaskedArray):
        return values
    mask = np.ma.getmaskarray(values)
    if mask.any():
        positions = np.flatnonzero(mask.ravel())
        shown = ", ".join(str(int(p)) for p in positions[:5]) + (", ..." if positions.size > 5 else "")
        raise ValueError(f"{name}: expected values without a mask; this masked array hides "
                         f"{positions.size} element(s) (at {shown}): fill them "
                         "(numpy.ma.filled) or leave them out (.compressed()) first")
    return np.ma.getdata(values)


def prior_weights(weights):
    """The weights as a new one-dimensional float64 array, or None for the uniform prior."""
    if weights is None:
        return None
    weights = _unmasked(weights, "weights")
    if isinstance(weights, (str, bytes, bytearray)):
        raise TypeError(f"weights: expected a sequence of real numbers; got {_type_name(weights)}")
    try:
        array = np.asarray(weights)
    except (TypeError, ValueError):
        raise TypeError("weights: expected a flat sequence of real numbers, such as a list or "
                        f"a one-dimensional numpy array; got {_type_name(weights)}") from None
    if array.ndim == 0:
        raise TypeError("weights: expected a sequence of real numbers, one for each K = 0..n; "
                        f"got a single {_type_name(weights)}")
    if array.ndim != 1:
        raise ValueError("weights: expected a one-dimensional sequence of prior weights; "
                         f"got an array of shape {array.shape}")

    kind = array.dtype.kind
    if kind == "O":
        return _object_weights(array)
    if kind not in "biuf":
        raise TypeError("weights: expected real numbers; got an array of dtype "
                        f"{array.dtype.name}")
    # A fresh native float64 copy: the computation reads it without the
    # interpreter lock, so nobody else may hold it.
    # A long double too large for a double becomes infinite here and is
    # refused below.
    with np.errstate(over="ignore"):
        converted = np.array(array, dtype=np.float64, order="C", copy=True)
    if kind == "f" and array.dtype.itemsize > 8:
        back = converted.astype(array.dtype)
        differs = (back != array) & ~(np.isnan(array) & np.isnan(back))
        if differs.any():
            index = int(np.flatnonzero(differs)[0])
            raise _inexact_weight(index, array[index])
    elif kind in "iu" and array.dtype.itemsize > 4:
        index = _first_inexact_integer(array, converted)
        if index is not None:
            raise _inexact_weight(int(index), array[index])
    return converted


def _whole_count(value, name, expected):
    """An optional count as a Python int; TypeError for anything that is not an integer."""
    if value is None:
        return None
    if not _is_bool(value):
        try:
            return operator.index(value)
        except TypeError:
            pass
    raise TypeError(f"{name}: expected {expected} as an int or None; "
                    f"got {_type_name(value)} {value!r}")


def sample_size(value):
    """The largest number of draws as a Python int, or None for n."""
    return _whole_count(value, "sample_size", "the largest number of draws")


def grid_count(value):
    """The number of values of K of an even grid as a Python int, or None."""
    return _whole_count(value, "k_grid", "the number of values of K")


def _unrepresentable_marked_count(n, index, value):
    # Beyond the int64 range a value is out of 0..n anyway; worded as the
    # extension words any value out of range.
    return ValueError(f"k: expected whole numbers of marked items from 0 to n = {n}; "
                      f"k[{index}] is {value}")


def marked_counts(values, n):
    """The values of K as a new one-dimensional int64 array, or None for the default."""
    if values is None:
        return None
    values = _unmasked(values, "k")
    if isinstance(values, (str, bytes, bytearray)):
        raise TypeError(f"k: expected a sequence of ints; got {_type_name(values)}")
    try:
        # Other sequences element by element: numpy would turn a bool into 1
        # and a mix of int64 and uint64 into floats.
        array = values if isinstance(values, np.ndarray) else np.asarray(values, dtype=object)
    except (TypeError, ValueError):
        raise TypeError("k: expected a flat sequence of ints, such as a list or a "
                        f"one-dimensional numpy array; got {_type_name(values)}") from None
    if array.ndim == 0:
        raise TypeError(f"k: expected a sequence of ints; got a single {_type_name(values)}")
    if array.ndim != 1:
        raise ValueError(f"k: expected a one-dimensional sequence of ints; got an array of "
                         f"shape {array.shape}")
    if array.size == 0:
        return np.empty(0, dtype=np.int64)
    kind = array.dtype.kind
    if kind == "O":
        converted = np.empty(array.shape[0], dtype=np.int64)
        for index, value in enumerate(array):
            if _is_bool(value) or not isinstance(value, numbers.Integral):
                raise TypeError(f"k: expected ints; k[{index}] is {_type_name(value)} {value!r}")
            whole = operator.index(value)
            if not -2**63 <= whole < 2**63:
                raise _unrepresentable_marked_count(n, index, whole)
            converted[index] = whole
        return converted
    if kind not in "iu":
        raise TypeError(f"k: expected ints; got an array of dtype {array.dtype.name}")
    if kind == "u" and array.dtype.itemsize == 8:
        beyond = np.flatnonzero(array > np.iinfo(np.int64).max)
        if beyond.size:
            index = int(beyond[0])
            raise _unrepresentable_marked_count(n, index, int(array[index]))
    # A fresh native copy: the extension reads it without the interpreter lock.
    return np.array(array, dtype=np.int64, order="C", copy=True)
