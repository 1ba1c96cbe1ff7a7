"""Installs the Python package with its guide page's own commands, from a copy
of the repository's folders it builds from, into a fresh virtual environment
made with --system-site-packages and without a package index, while a
python3 without numpy or pybind11 comes first on PATH; then imports it
there, runs the page's worked example and the package's test suites against
it.

usage: check_installed_package.py REPOSITORY WORK_FOLDER
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

TESTS = pathlib.Path(__file__).resolve().parent


def run(command, **options):
    print("+", " ".join(str(part) for part in command), flush=True)
    return subprocess.run([str(part) for part in command], check=True, **options)


def grid_suite():
    """The grid's suite too, where this Python has Dask and pandas: its
    workers import the installed package."""
    found = subprocess.run([sys.executable, "-c", "import dask, distributed, pandas"],
                           capture_output=True).returncode == 0
    return [TESTS / "test_grid.py"] if found else []


def main():
    repository, work = (pathlib.Path(argument).resolve() for argument in sys.argv[1:3])
    if work.exists():
        shutil.rmtree(work)
    clone = work / "clone"
    # What a clean clone holds of the folders the package builds from.
    ignored = shutil.ignore_patterns("build", "*.egg-info", "__pycache__")
    for folder in ["python", "core", "checks", "plan", "evaluation", "priors", "threads",
                   "attributes", "rendering"]:
        shutil.copytree(repository / folder, clone / folder, ignore=ignored)
    # Monetary-unit sampling's room.
    shutil.copytree(repository / "mus", clone / "mus", ignore=ignored)

    environment = {key: value for key, value in os.environ.items()
                   if not key.startswith(("PYTHON", "PIP_"))}
    environment.update(PIP_NO_INDEX="1", PIP_NO_CACHE_DIR="1",
                       PIP_DISABLE_PIP_VERSION_CHECK="1", PYTHONDONTWRITEBYTECODE="1")
    # The page's recipe, run as written from the clone, with a python3 of
    # the user's own first on PATH that has neither numpy nor pybind11 (as a
    # pyenv interpreter has): the recipe must not depend on which python3
    # that is.
    page = (repository / "docs" / "pages" / "guide" / "python.md").read_text(encoding="utf-8")
    section = re.search(r"^## Installing\n(.*?)(?=^## )", page, re.S | re.M)
    if not section:
        sys.exit("the Python page has no section Installing")
    recipe = re.search(r"^```sh\n(.*?)^```", section.group(1), re.S | re.M).group(1)
    own = work / "own-python"
    (own / "bin").mkdir(parents=True)
    (own / "bin" / "python3").write_text(
        "#!/bin/sh\necho 'a python3 of your own: no numpy, no pybind11' >&2\nexit 1\n")
    (own / "bin" / "python3").chmod(0o755)
    home = work / "home"
    home.mkdir()
    environment.update(HOME=str(home), PATH=f"{own / 'bin'}:{environment.get('PATH', '')}")
    run(["bash", "-euo", "pipefail", "-c", recipe], cwd=clone, env=environment)
    venv = home / "venv-ornivel"
    python = venv / "bin" / "python"

    # From the work folder, which holds no package of that name, so that
    # only the installed one can be imported.
    site = subprocess.run([python, "-c", "import ornivel, pathlib; "
                           "print(pathlib.Path(ornivel.__file__).parent.parent)"],
                          cwd=work, env=environment, check=True, capture_output=True,
                          text=True).stdout.strip()
    if not site.startswith(str(venv)):
        sys.exit(f"ornivel was imported from {site}, not from the virtual environment")

    # The page's worked example, a script given to python3 on its standard
    # input, run by the environment's Python and held to what the page says
    # it prints.
    example = re.search(r"^```console\n\$ python3 - <<'EOF'\n(.*?)^> EOF\n(.*?)^```", page,
                        re.S | re.M)
    if not example:
        sys.exit("the Python page has no worked example for python3")
    script = "".join(line[2:] + "\n" for line in example.group(1).splitlines())
    printed = run([python, "-"], input=script, cwd=work, env=environment, capture_output=True,
                  text=True).stdout
    print(printed, end="")
    if printed != example.group(2):
        sys.exit("the Python page's worked example printed something else; the page says\n" +
                 example.group(2))

    suites = dict(environment, ORNIVEL_PACKAGE_DIR=site)
    run([python, "-m", "pytest", "-q", "-p", "no:cacheprovider", "--rootdir", TESTS,
         TESTS / "test_boundary.py", TESTS / "test_batch.py", TESTS / "test_plan.py",
         TESTS / "test_evaluation.py", TESTS / "test_prior.py", TESTS / "test_attributes.py",
         TESTS / "test_mus.py",
         *grid_suite()], cwd=work, env=suites)


if __name__ == "__main__":
    main()
