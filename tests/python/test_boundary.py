"""ornivel.boundary: the model's vectors, priors, argument conversion and
refusals, memory exhaustion, the caller's floating-point state, the help."""

import ast
import ctypes
import ctypes.util
import doctest
import fractions
import inspect
import os
import pathlib
import pydoc
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import ornivel
import ornivel._boundary
import ornivel._plan
from model_vectors import SPLITS, VECTORS, bits


@pytest.mark.parametrize("n, limit, odds, weights, expected", VECTORS)
def test_model_vectors(n, limit, odds, weights, expected):
    result = ornivel.boundary(n, limit, odds, weights)
    assert isinstance(result, np.ndarray)
    assert result.dtype == np.float64 and result.shape == (n,)
    assert result.flags.c_contiguous and result.flags.writeable
    assert bits(result) == bits(expected)
    if weights is not None:
        assert bits(ornivel.boundary(n, limit, odds, np.array(weights))) == bits(expected)


@pytest.mark.parametrize("n, limit, split_count", SPLITS)
def test_split_count_decides_last_element(n, limit, split_count):
    assert ornivel.boundary(n, limit, 5)[-1] == split_count + 1


def test_weights_are_the_prior_of_each_k():
    # w[0] never reaches the table but counts in the threshold; moving weight
    # between the ranges moves the boundary.
    n, limit, odds = 10, 30, 5
    base = ornivel.boundary(n, limit, odds, [1.0] * 11)
    heavier_zero = ornivel.boundary(n, limit, odds, [50.0] + [1.0] * 10)
    excess_only = ornivel.boundary(n, limit, odds, [0.0] * 4 + [1.0] * 7)
    assert bits(heavier_zero) != bits(base)
    assert bits(excess_only) != bits(base)
    # Only the ratios matter: scaling every weight by a power of two is exact.
    assert bits(ornivel.boundary(n, limit, odds, [0.25] * 11)) == bits(base)


# Weights that change the boundary (compared with the uniform prior), each
# exactly representable in every dtype below.
WEIGHTS = [0, 3, 1, 0, 2, 1, 0, 4, 1, 2, 1]
WEIGHT_FORMS = {
    "list of int": lambda: list(WEIGHTS),
    "list of float": lambda: [float(w) for w in WEIGHTS],
    "tuple": lambda: tuple(WEIGHTS),
    "range-like mix": lambda: [0, 3.0, True, np.int8(0), np.float32(2), fractions.Fraction(1),
                               0, 4, 1.0, np.uint64(2), 1],
    "Fraction": lambda: [fractions.Fraction(w, 1) for w in WEIGHTS],
    "python ints beyond int64": lambda: [w * 2**70 for w in WEIGHTS],
    **{f"numpy {dtype}": (lambda dtype=dtype: np.array(WEIGHTS, dtype=dtype))
       for dtype in ["int8", "int16", "int32", "int64", "uint8", "uint16", "uint32", "uint64",
                     "float16", "float32", "float64", "longdouble", ">f8", ">i4", "<i2"]},
    "int64 at 2**60": lambda: np.array(WEIGHTS, dtype=np.int64) * 2**60,
    "non-contiguous view": lambda: np.repeat(np.array(WEIGHTS, dtype=np.float32), 2)[::2],
    "negative stride": lambda: np.array(WEIGHTS[::-1], dtype=np.float64)[::-1],
    "memoryview": lambda: memoryview(np.array(WEIGHTS, dtype=np.int32)),
}


@pytest.mark.parametrize("make", WEIGHT_FORMS.values(), ids=WEIGHT_FORMS.keys())
def test_weights_of_any_real_type_give_the_float64_result(make):
    n, limit, odds = 10, 30, 5
    expected = ornivel.boundary(n, limit, odds, np.array(WEIGHTS, dtype=np.float64))
    assert bits(expected) != bits(ornivel.boundary(n, limit, odds))
    assert bits(ornivel.boundary(n, limit, odds, make())) == bits(expected)


def test_bool_weights_are_zero_and_one():
    mask = [False, False, True, True, False, True, True, True, True, True, True]
    assert bits(ornivel.boundary(10, 30, 5, np.array(mask))) == bits(
        ornivel.boundary(10, 30, 5, [float(m) for m in mask]))


def test_weights_keep_their_special_values():
    # NaN, infinities and -0 pass to the arithmetic unchanged, from any dtype.
    special = [0.0, -0.0, 1.0, float("inf"), 1.0, float("nan"), 1.0, 1.0, 1.0, 1.0, 1.0]
    expected = ornivel.boundary(10, 30, 5, special)
    for dtype in [np.float16, np.float32, np.longdouble]:
        assert bits(ornivel.boundary(10, 30, 5, np.array(special, dtype=dtype))) == bits(expected)


def test_caller_weights_are_neither_changed_nor_kept():
    weights = np.array(WEIGHTS, dtype=np.float64)
    before = weights.copy()
    result = ornivel.boundary(10, 30, 5, weights)
    assert bits(weights) == bits(before)
    assert not np.shares_memory(result, weights)


def test_scalars_of_other_real_types():
    expected = bits(ornivel.boundary(250, 2.8, 5))
    assert bits(ornivel.boundary(np.int32(250), np.float64(2.8), np.int64(5))) == expected
    assert bits(ornivel.boundary(np.uint16(250), np.longdouble(2.8), fractions.Fraction(5))) == \
        expected

    class Count:
        def __index__(self):
            return 250

    assert bits(ornivel.boundary(Count(), 2.8, 5.0)) == expected
    assert bits(ornivel.boundary(10, np.float32(20), 5)) == bits(ornivel.boundary(10, 20.0, 5))


@pytest.mark.parametrize("odds", [0.0, -0.0, -5.0, float("inf"), float("-inf"), float("nan")])
def test_any_real_odds_are_accepted(odds):
    result = ornivel.boundary(10, 30, odds)
    assert result[-1] == 4.0


TYPE_ERRORS = [
    # arguments, words the message must hold
    ((10.0, 20, 5), ["n: expected the population size as an int", "got float 10.0"]),
    ((np.float64(10), 20, 5), ["n: expected", "numpy.float64"]),
    (("10", 20, 5), ["n: expected", "got str '10'"]),
    ((None, 20, 5), ["n: expected", "NoneType"]),
    ((True, 20, 5), ["n: expected", "got bool True"]),
    ((10, "20", 5), ["limit_percent: expected a real number", "got str '20'"]),
    ((10, 20j, 5), ["limit_percent: expected a real number", "complex"]),
    ((10, None, 5), ["limit_percent: expected a real number"]),
    ((10, np.array([20.0]), 5), ["limit_percent: expected a real number", "ndarray"]),
    ((10, 20, "5"), ["odds_percent: expected a real number", "got str '5'"]),
    ((10, 20, False), ["odds_percent: expected a real number", "bool"]),
    ((10, 20, 5, "0 1 1 1 1 1 1 1 1 1 1"), ["weights: expected a sequence of real numbers"]),
    ((10, 20, 5, 3.0), ["weights: expected a sequence", "got a single float"]),
    ((10, 20, 5, [1j] * 11), ["weights: expected real numbers", "complex128"]),
    ((10, 20, 5, ["1"] * 11), ["weights: expected real numbers", "str"]),
    ((10, 20, 5, [1.0] * 10 + [None]), ["weights: expected real numbers", "weights[10]"]),
    ((10, 20, 5, [[1.0], [1.0, 2.0]] + [1.0] * 9), ["weights: expected a flat sequence"]),
    ((10, 20, 5, np.arange(0, 11).astype("datetime64[D]")), ["weights: expected real numbers"]),
    ((10, 20, 5, {k: 1.0 for k in range(11)}), ["weights: expected a sequence"]),
]


@pytest.mark.parametrize("arguments, words", TYPE_ERRORS)
def test_wrong_types_raise_type_error(arguments, words):
    with pytest.raises(TypeError) as raised:
        ornivel.boundary(*arguments)
    for word in words:
        assert word in str(raised.value)


VALUE_ERRORS = [
    ((0, 20, 5), "n: expected a population size of at least 1 item; got 0"),
    ((-3, 20, 5), "n: expected a population size of at least 1 item; got -3"),
    ((-2**80, 20, 5), "n: expected a population size of at least 1 item; got -" + str(2**80)),
    ((2**31, 20, 5), "n: expected a population size of at most 2147483647 items; got 2147483648"),
    ((2**80, 20, 5), "n: expected a population size of at most 2147483647 items; got "
     + str(2**80)),
    ((10, 110, 5), "limit_percent: expected a percentage whose split count floor(n * limit_percent"
                   " / 100) lies from -1 to n = 10; got 110.0, which gives split count 11 (for "
                   "n = 10, limit_percent from about -10 up to below 110)"),
    ((10, -10.5, 5), "got -10.5, which gives split count -2"),
    ((10, float("nan"), 5), "lies from -1 to n = 10; got nan, which is not a number"),
    ((10, float("inf"), 5), "got inf, which gives split count inf"),
    ((10, 1e300, 5), "got 1e+300, which gives split count 1e+299"),
    ((10, np.longdouble(1) / 3, 5), "limit_percent: expected a real number that a double holds "
                                    "exactly; got 0.333"),
    ((10, fractions.Fraction(1, 3), 5), "limit_percent: expected a real number that a double "
                                        "holds exactly; got Fraction(1, 3)"),
    ((10, 20, 10**400), "odds_percent: expected a real number that a double holds exactly"),
    ((10, 20, 2**53 + 1), "odds_percent: expected a real number that a double holds exactly"),
    ((10, 20, 5, [1.0] * 10), "weights: expected n+1 = 11 prior weights (K = 0..10); found 10"),
    ((10, 20, 5, [1.0] * 12), "weights: expected n+1 = 11 prior weights (K = 0..10); found 12"),
    ((10, 20, 5, []), "weights: expected n+1 = 11 prior weights (K = 0..10); found 0"),
    ((10, 20, 5, np.ones((1, 11))), "weights: expected a one-dimensional sequence of prior "
                                    "weights; got an array of shape (1, 11)"),
    ((10, 20, 5, np.ones((11, 1))), "got an array of shape (11, 1)"),
    ((10, 20, 5, [1] * 4 + [2**53 + 1] + [1] * 6), "weights[4] (K = 4) is 9007199254740993"),
    ((10, 20, 5, np.array([1] * 3 + [2**53 + 1] + [1] * 7, dtype=np.int64)),
     "weights[3] (K = 3) is 9007199254740993"),
    ((10, 20, 5, np.array([1] * 10 + [2**64 - 1], dtype=np.uint64)),
     "weights[10] (K = 10) is 18446744073709551615"),
    ((10, 20, 5, np.array([1] * 10 + [-2**63 + 1], dtype=np.int64)),
     "weights[10] (K = 10) is -9223372036854775807"),
    ((10, 20, 5, np.array([1.0] * 5 + [1 / np.longdouble(3)] + [1.0] * 5)), "weights[5] (K = 5)"),
    ((10, 20, 5, np.array([1.0] * 10 + [np.longdouble("1e4000")])), "weights[10] (K = 10)"),
    ((10, 20, 5, [1.0] * 10 + [10**400]), "weights[10] (K = 10) is 1000"),
    ((10, 20, 5, [fractions.Fraction(1, 3)] * 11), "weights[0] (K = 0) is Fraction(1, 3)"),
]


@pytest.mark.parametrize("arguments, words", VALUE_ERRORS)
def test_bad_values_raise_value_error(arguments, words):
    with pytest.raises(ValueError) as raised:
        ornivel.boundary(*arguments)
    assert words in str(raised.value)


def test_messages_match_the_command_line_tool():
    tool = os.environ.get("ORNIVEL_TOOL")
    if not tool:
        pytest.skip("ORNIVEL_TOOL (the command-line tool) not given")
    cases = [(["0", "20", "5"], (0, 20, 5)), (["2147483648", "20", "5"], (2**31, 20, 5)),
             (["10", "110", "5"], (10, 110.0, 5)), (["10", "nan", "5"], (10, float("nan"), 5))]
    for tool_arguments, arguments in cases:
        run = subprocess.run([tool, *tool_arguments], capture_output=True, text=True)
        tool_message = run.stderr.splitlines()[0].removeprefix("ornivel: ")
        with pytest.raises(ValueError) as raised:
            ornivel.boundary(*arguments)
        # The same sentence, in Python's names and Python's way of writing values.
        translated = (tool_message.replace("N:", "n:").replace("LIMIT:", "limit_percent:")
                      .replace("N * LIMIT", "n * limit_percent").replace("N =", "n =")
                      .replace("LIMIT from", "limit_percent from"))
        head = translated.split("; got")[0]
        assert str(raised.value).startswith(head), (str(raised.value), tool_message)


def _run_limited(script, address_space):
    """Runs script in a Python whose address space is limited, so that large
    allocations fail as they would on a smaller machine."""
    prologue = textwrap.dedent(f"""\
        import resource
        import ornivel
        resource.setrlimit(resource.RLIMIT_AS, ({address_space}, {address_space}))
        """)
    environment = dict(os.environ, OPENBLAS_NUM_THREADS="1", OMP_NUM_THREADS="1")
    return subprocess.run([sys.executable, "-c", prologue + textwrap.dedent(script)],
                          capture_output=True, text=True, env=environment, timeout=120)


OUT_OF_MEMORY = "needs about {} MiB for the boundary and the posterior table"


@pytest.mark.parametrize(
    "call, message",
    [
        # The result array itself cannot be had.
        ("ornivel.boundary(2147483647, 5, 5)",
         "out of memory: n = 2147483647 " + OUT_OF_MEMORY.format("49152.0")),
        # The result fits, the posterior table does not.
        ("ornivel.boundary(100_000_000, 5, 5)",
         "out of memory: n = 100000000 " + OUT_OF_MEMORY.format("2288.8")),
        ("ornivel.boundaries([(10, 20, 5), (100_000_000, 5, 5), (10, 30, 5)], workers=2)",
         "params[1]: out of memory: n = 100000000 " + OUT_OF_MEMORY.format("2288.8")),
    ])
def test_impossible_n_raises_memory_error_and_the_process_goes_on(call, message):
    run = _run_limited(f"""
        try:
            {call}
        except MemoryError as error:
            print("MemoryError:", error)
        print(ornivel.boundary(10, 20, 5).tolist())
        """, 1536 * 1024 * 1024)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == [f"MemoryError: {message}", str([2.0, 2.0] + [3.0] * 8)]


class FloatingPointState:
    """The C library's rounding mode and exception flags, through ctypes."""
    TONEAREST, DOWNWARD, UPWARD, TOWARDZERO = 0x000, 0x400, 0x800, 0xC00
    INVALID, DIVBYZERO, OVERFLOW, UNDERFLOW, INEXACT = 0x01, 0x04, 0x08, 0x10, 0x20
    ALL = 0x3D

    def __init__(self):
        self.libm = ctypes.CDLL(ctypes.util.find_library("m"))

    def rounding(self):
        return self.libm.fegetround()

    def set_rounding(self, mode):
        assert self.libm.fesetround(mode) == 0

    def flags(self):
        return self.libm.fetestexcept(self.ALL)

    def clear_flags(self):
        self.libm.feclearexcept(self.ALL)

    def raise_flags(self, flags):
        self.libm.feraiseexcept(flags)


@pytest.fixture
def fp_state():
    state = FloatingPointState()
    yield state
    state.set_rounding(state.TONEAREST)
    state.clear_flags()


@pytest.mark.parametrize("mode", ["DOWNWARD", "UPWARD", "TOWARDZERO"])
def test_caller_rounding_mode_neither_changes_the_bits_nor_is_changed(fp_state, mode):
    cases = [(250, 2.8, 5, None), (50, 58, 5, None), (13, 50, 100, [1.0] * 14),
             (2000, 3.3, 5, None)]
    expected = [bits(ornivel.boundary(*case)) for case in cases]
    fp_state.set_rounding(getattr(fp_state, mode))
    try:
        got = [bits(ornivel.boundary(*case)) for case in cases]
        after = fp_state.rounding()
    finally:
        fp_state.set_rounding(fp_state.TONEAREST)
    assert after == getattr(fp_state, mode)
    assert got == expected


# Each made before the test clears the flags: building them is arithmetic too.
CALLS_THAT_RAISE_FLAGS = {
    # The walk through infinities and NaN.
    "NaN odds, zero weights": (ornivel.boundary, (10, 30, float("nan"), [0.0] * 11)),
    "uniform walk": (ornivel.boundary, (200, 7, 5)),
    # numpy's conversions check and clear the flags as they go.
    "float32 weights": (ornivel.boundary, (10, 30, 5, np.full(11, 0.1, dtype=np.float32))),
    "long double weights": (ornivel.boundary, (10, 30, 5, np.ones(11, dtype=np.longdouble))),
    # Errors word their message with arithmetic of their own.
    "split count error": (ornivel.boundary, (7, 1000.0 / 3, 5)),
    "NaN limit error": (ornivel.boundary, (7, float("nan"), 5)),
    "inexact weight error": (ornivel.boundary, (2, 50, 5, np.array([1, 1, 1 / np.longdouble(3)]))),
    "overflowing weight error": (ornivel.boundary,
                                 (2, 50, 5, np.array([1, 1, np.longdouble("1e4000")]))),
    "batch": (ornivel.boundaries, ([(300, 7, 5), (10, 30, float("nan"))] * 3, 2)),
    "batch error": (ornivel.boundaries, ([(300, 7, 5), (10, 300, 5)],)),
}


@pytest.mark.parametrize("call", CALLS_THAT_RAISE_FLAGS.values(),
                         ids=CALLS_THAT_RAISE_FLAGS.keys())
@pytest.mark.parametrize("flags", ["UNDERFLOW", "none"])
def test_caller_exception_flags_and_rounding_come_back_unchanged(fp_state, call, flags):
    # Several calls each: the interpreter changes how it compares floats
    # once a line has run a few times.
    raised = 0 if flags == "none" else getattr(fp_state, flags)
    fp_state.set_rounding(fp_state.UPWARD)
    try:
        fp_state.clear_flags()
        fp_state.raise_flags(raised)
        function, arguments = call
        for _ in range(12):
            try:
                function(*arguments)
            except ValueError:
                pass
        after = (fp_state.rounding(), fp_state.flags())
    finally:
        fp_state.set_rounding(fp_state.TONEAREST)
    assert after == (fp_state.UPWARD, raised)


@pytest.mark.parametrize("mode", ["DOWNWARD", "UPWARD", "TOWARDZERO"])
def test_the_whole_call_runs_in_the_standard_environment(fp_state, mode):
    # Converting the arguments is floating-point work of the call too: the
    # caller's n reports the rounding mode it is converted under.
    seen = []

    class Count:
        def __index__(self):
            seen.append(fp_state.rounding())
            return 10

    fp_state.set_rounding(getattr(fp_state, mode))
    try:
        ornivel.boundary(Count(), 20, 5)
        ornivel.boundaries([(Count(), 20, 5)])
    finally:
        fp_state.set_rounding(fp_state.TONEAREST)
    assert seen == [fp_state.TONEAREST] * 2


def test_help_reads_like_a_help_text():
    text = pydoc.render_doc(ornivel.boundary, renderer=pydoc.plaintext)
    assert "boundary(n, limit_percent, odds_percent, weights=None, *, prior=None)" in text
    for heading in ["Arguments", "Returns", "Raises", "Example:"]:
        assert f"\n    {heading}" in text
    assert "boundaries(params, workers=None, *, prior=None)" in pydoc.render_doc(ornivel.boundaries,
                                                                  renderer=pydoc.plaintext)


def test_docstring_examples_run_as_shown():
    for module in [ornivel, ornivel._boundary, ornivel._plan, ornivel._prior]:
        outcome = doctest.testmod(module, optionflags=doctest.NORMALIZE_WHITESPACE)
        assert outcome.failed == 0 and outcome.attempted > 0, module.__name__


def test_type_stubs_ship_with_the_package_and_match_it():
    folder = pathlib.Path(ornivel.__file__).parent
    assert (folder / "py.typed").is_file()
    stub = ast.parse((folder / "__init__.pyi").read_text(encoding="utf-8"))
    stubbed = {node.name: [a.arg for a in node.args.args
                           + ([node.args.vararg] if node.args.vararg else [])
                           + node.args.kwonlyargs]
               for node in stub.body
               if isinstance(node, ast.FunctionDef)}
    public = {name: list(inspect.signature(getattr(ornivel, name)).parameters)
              for name in ornivel.__all__
              if callable(getattr(ornivel, name)) and not isinstance(getattr(ornivel, name), type)}
    classes = {node.name for node in stub.body if isinstance(node, ast.ClassDef)}
    assert classes == {name for name in ornivel.__all__ if isinstance(getattr(ornivel, name), type)}
    assert stubbed == public
    core_stub = ast.parse((folder / "_core.pyi").read_text(encoding="utf-8"))
    assert {node.name for node in core_stub.body
            if isinstance(node, (ast.FunctionDef, ast.ClassDef))} == {
        name for name in dir(ornivel._core) if not name.startswith("_")}


def test_version_is_the_project_version():
    expected = os.environ.get("ORNIVEL_PROJECT_VERSION")
    if not expected:
        pytest.skip("ORNIVEL_PROJECT_VERSION not given")
    assert ornivel.__version__ == expected


@pytest.mark.parametrize("weights, error", [
    (np.ones(11, dtype=np.float32), TypeError),
    ([1.0] * 11, TypeError),
    (np.ones((11, 2))[:, 0], TypeError),
    (np.ones((1, 11)), ValueError),
    (np.ones(10), ValueError),
])
def test_extension_called_directly_refuses_unconverted_weights(weights, error):
    with pytest.raises(error):
        ornivel._core.boundary(10, 20.0, 5.0, weights)


def _random_cases(count):
    rng = np.random.default_rng(13)
    cases = []
    for index in range(count):
        n = int(rng.integers(1, 3000))
        limit = float(rng.uniform(-100.0 / n, 100.0 * (n + 1) / n - 1e-9))
        odds = float(rng.choice([rng.uniform(0.0, 120.0), 5.0, 100.0, 0.0, -3.0, np.nan, np.inf]))
        weights = None
        if index % 2:
            weights = rng.choice([0.0, 0.5, 1.0, 2.0, 1e-300, 7.25, 3.0], n + 1).tolist()
        cases.append((n, limit, odds, weights))
    return cases


def test_same_bits_as_the_command_line_tool():
    # The tool is the deliverable's own build of the core; this package may
    # have been compiled apart from it (by pip), so they must agree.
    tool = os.environ.get("ORNIVEL_TOOL")
    if not tool:
        pytest.skip("ORNIVEL_TOOL (the command-line tool) not given")
    for n, limit, odds, weights in _random_cases(40):
        command = [tool, "--format", "values"]
        if weights is not None:
            command += ["--weights", "-"]
        command += ["--", str(n), repr(limit), repr(odds)]
        stdin = " ".join(repr(w) for w in weights) if weights is not None else ""
        run = subprocess.run(command, input=stdin, capture_output=True, text=True, check=True)
        expected = np.array([float(value) for value in run.stdout.split()])
        assert bits(ornivel.boundary(n, limit, odds, weights)) == bits(expected), command
