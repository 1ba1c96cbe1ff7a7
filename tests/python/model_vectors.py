"""The model's vectors for this deliverable, read from the file the build
writes (ORNIVEL_MODEL_VECTORS_FILE): the same table the C++ tests check."""

import os
import pathlib

import numpy as np
import pytest


def _numbers(text):
    # Hexadecimal floating-point literals, NaN, Inf and -Inf: all exact.
    return None if text == "-" else [float.fromhex(item) for item in text.split(",")]


def _records():
    path = os.environ.get("ORNIVEL_MODEL_VECTORS_FILE")
    if not path:
        raise RuntimeError("ORNIVEL_MODEL_VECTORS_FILE is not set; run the tests through ctest")
    vectors, splits = [], []
    for line in pathlib.Path(path).read_text(encoding="utf-8").splitlines():
        if not line or line.startswith("#"):
            continue
        fields = line.split("\t")
        if fields[0] == "vector":
            name, n, limit, odds, weights, expected = fields[1:]
            vectors.append(
                pytest.param(int(n), float.fromhex(limit), float.fromhex(odds),
                             _numbers(weights), np.array(_numbers(expected)), id=name))
        elif fields[0] == "split":
            n, limit, split_count = fields[1:]
            splits.append(pytest.param(int(n), float.fromhex(limit), int(split_count),
                                       id=f"n={n}, limit={float.fromhex(limit)!r}"))
        else:
            raise ValueError(f"{path}: unknown record {fields[0]!r}")
    if not vectors or not splits:
        raise ValueError(f"{path}: no model vectors")
    return vectors, splits


VECTORS, SPLITS = _records()


def bits(array):
    """The elements as 64-bit patterns, to compare bit for bit (NaN and -0 included)."""
    return np.ascontiguousarray(array, dtype=np.float64).view(np.uint64).tolist()
