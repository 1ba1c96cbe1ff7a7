"""ORNIVEL_PACKAGE_DIR, when set, is the folder the package under test must be
imported from, so that a stray copy elsewhere on the path cannot pass in its
place."""

import os
import pathlib

import pytest

import ornivel


def pytest_report_header(config):
    return f"ornivel {ornivel.__version__} from {pathlib.Path(ornivel.__file__).parent}"


@pytest.fixture(scope="session", autouse=True)
def package_under_test():
    expected = os.environ.get("ORNIVEL_PACKAGE_DIR")
    if expected:
        imported = pathlib.Path(ornivel.__file__).resolve().parent.parent
        assert imported == pathlib.Path(expected).resolve(), (
            f"ornivel was imported from {imported}, not from {expected}")
