"""Mistakes that a solve survives, each named in one line of the log or one warning."""

import re
import traceback
import warnings
from pathlib import Path

import numpy as np
import pytest

import velkin
from support.model import Model, hs71
from support.options import registered_options

NON_FINITE = {"nan": np.nan, "inf": np.inf, "-inf": -np.inf}


def structure_of(model, method):
    """The (rows, cols) that place each value of `method`, or None for a vector."""
    if method == "jacobian":
        return np.divmod(np.arange(model.m * model.n), model.n)
    if method == "hessian":
        return np.tril_indices(model.n)
    return None


def spoiled(model, method, entry, value, spoils):
    """`method` of the model, returning `value` at `entry` whenever `spoils(x)` says so; the
    points at which it did are kept in the returned list."""
    honest, spoilt_at = getattr(model, method), []

    def method_with_a_fault(x, *rest):
        result = np.array(honest(x, *rest), dtype=float)
        if spoils(x):
            spoilt_at.append(x.copy())
            if result.ndim == 0:
                return value
            result[entry:] = value  # The first bad entry is the one to be named.
        return result

    setattr(model, method, method_with_a_fault)
    return spoilt_at


def expected_line(model, method, entry, value, x, start):
    """The warning about a value that is not finite, worked out from the model and the point."""
    where = ""
    if method != "objective":
        where = f" at entry {entry}"
    if (structure := structure_of(model, method)) is not None:
        where += f" (row {structure[0][entry]}, column {structure[1][entry]})"
    if np.array_equal(x, model.x0):
        point = "the starting point x0"
    elif start:
        point = "the starting point, x0 moved into its bounds"
    else:
        point = "a point after the start, not the starting point"
    return f" WARN velkin::py: velkin-py: {method}() returned {value}{where}, at {point}\n"


@pytest.mark.parametrize(
    "method, entry, value",
    [
        ("objective", 0, "nan"),
        ("gradient", 2, "inf"),
        ("constraints", 1, "-inf"),
        ("jacobian", 5, "nan"),
        ("hessian", 7, "inf"),
    ],
)
def test_a_value_that_is_not_finite_at_the_start_is_named_once(method, entry, value, capfd):
    model, before_the_first_report, reported = hs71(), [], []
    model.intermediate = lambda **_: reported.append(True) or True

    def note(x):
        if not reported:
            before_the_first_report.append(x.copy())
        return False

    for name in "objective", "gradient", "constraints", "jacobian", "hessian":
        spoiled(model, name, 0, 0, note)
    spoilt_at = spoiled(model, method, entry, NON_FINITE[value], lambda x: True)
    statuses = [model.solve()[1]["status"] for _ in range(2)]
    # hs71's x0 lies on its bounds, so the interior-point method starts from x0 pushed inside.
    assert any(np.array_equal(spoilt_at[0], x) for x in before_the_first_report)
    line = expected_line(model, method, entry, value, spoilt_at[0], start=True)
    # Once a solve, though the method may evaluate again and again.
    assert capfd.readouterr().err == 2 * line
    assert statuses[0] == statuses[1] != 0


@pytest.mark.parametrize("method", ["gradient", "jacobian", "hessian"])
@pytest.mark.parametrize("algorithm", ["interior-point", "active-set-sqp"])
def test_a_value_that_is_not_finite_later_is_named_with_where_it_came(method, algorithm, capfd):
    model = hs71()
    seen = []

    def later(x):
        seen.append(x.copy())
        # The third point that the method asks about is no longer where it started.
        distinct = [p for i, p in enumerate(seen) if not any(np.array_equal(p, q) for q in seen[:i])]
        return len(distinct) >= 3 and not any(np.array_equal(x, p) for p in distinct[:2])

    entry = 1
    spoilt_at = spoiled(model, method, entry, np.nan, later)
    _, info = model.solve(algorithm=algorithm)
    assert info["status"] != 0
    line = expected_line(model, method, entry, "nan", spoilt_at[0], start=False)
    assert capfd.readouterr().err == line


def test_a_value_out_of_x0_outside_the_bounds_is_named_at_x0(capfd):
    # The SQP method evaluates at x0 as given, here where the logarithm has no value.
    model = Model(lambda x: np.log(x[0]) + x[0] ** 2, [-1.0], lb=0.1, ub=10)
    _, info = model.solve(algorithm="active-set-sqp")
    assert info["status_msg"] == "Invalid_Number_Detected"
    assert (
        " WARN velkin::py: velkin-py: objective() returned nan, at the starting point x0\n"
        in capfd.readouterr().err
    )


def a_faulty_helper(iter_count):
    if iter_count == 2:
        raise ValueError("my bug")


class Progress:
    """Watches a solve through `intermediate`, which may have a fault of its own."""

    def __init__(self, fault):
        self.fault = fault

    def intermediate(self, iter_count, **_):
        self.fault(iter_count)
        return True


def where_raised(function, *arguments):
    """`File "...", line N, in name: source`, from Python's own traceback."""
    try:
        function(*arguments)
    except Exception as error:
        frame = traceback.extract_tb(error.__traceback__)[-1]
        return f'File "{frame.filename}", line {frame.lineno}, in {frame.name}: {frame.line}'
    raise AssertionError("it does not raise")


def type_error_in_the_body(iter_count):
    return iter_count < 2 or iter_count + "1"


@pytest.mark.parametrize(
    "fault, text",
    [
        (a_faulty_helper, "ValueError: my bug"),
        (type_error_in_the_body, "TypeError: unsupported operand type(s) for +: 'int' and 'str'"),
    ],
)
def test_an_exception_in_intermediate_stops_the_solve_and_says_where_it_was_raised(
    fault, text, capfd
):
    model = hs71()
    progress = Progress(fault)
    model.intermediate = progress.intermediate
    _, info = model.solve()
    assert (info["status_msg"], info["iter_count"]) == ("User_Requested_Stop", 2)
    origin = where_raised(fault, 2)
    assert origin.startswith(f'File "{__file__}", line ')
    assert capfd.readouterr().err == (
        f"ERROR velkin::py: velkin-py: intermediate(): {text}; the solve stops. {origin}\n"
    )


def test_an_exception_from_looking_intermediate_up_says_where_too(capfd):
    class Looked(type(hs71())):
        @property
        def intermediate(self):
            raise LookupError("no progress here")

    model = hs71()
    model.__class__ = Looked
    assert model.solve()[1]["status_msg"] == "User_Requested_Stop"
    origin = where_raised(lambda: model.intermediate)
    assert capfd.readouterr().err == (
        "ERROR velkin::py: velkin-py: intermediate(): LookupError: no progress here; the solve "
        f"stops. {origin}\n"
    )


OUTPUT_FILE_ADVICE = (
    ". No file is written: the iteration table goes to sys.stdout and the log to sys.stderr. To "
    "keep them in a file, redirect those (contextlib.redirect_stdout and contextlib."
    "redirect_stderr), or the process's output (python script.py > log.txt 2>&1)"
)


def idle_warning(name):
    text = (
        f'add_option: option "{name}" has no effect here: it is accepted, checked and listed, but '
        "changes no solve"
    )
    if name in ("output_file", "file_print_level", "file_append", "debug_print_level"):
        text += OUTPUT_FILE_ADVICE
    return text


def test_every_option_without_effect_is_warned_of_once_where_it_is_added():
    problem = hs71().problem()
    for option in registered_options():
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            problem.add_option(option.name, option.default)
        expected = [] if option.has_effect else [idle_warning(option.name)]
        assert [str(warning.message) for warning in caught] == expected, option.name
        assert all(warning.category is UserWarning for warning in caught)
        assert all(warning.filename == __file__ for warning in caught)


def test_an_option_that_nothing_reads_is_warned_of_and_still_accepted(tmp_path, capfd):
    log = tmp_path / "log.txt"
    model = hs71()
    problem = model.problem(print_user_options="yes")
    with pytest.warns(UserWarning) as caught:
        problem.add_option("output_file", str(log))
        problem.add_option("ma57_pivtol", 1e-8)
        problem.add_option("derivative_test", "first-order")
    assert [str(w.message) for w in caught] == [
        idle_warning("output_file"),
        idle_warning("ma57_pivtol"),
        idle_warning("derivative_test"),
    ]
    model.assert_solved(*problem.solve(model.x0))
    listing = capfd.readouterr().out
    assert f"output_file {log} (notused)" in listing and "derivative_test first-order" in listing
    assert not log.exists()


def test_every_option_that_no_code_reads_is_said_to_have_no_effect():
    # An option takes effect only where the code names it; the option table itself aside.
    sources = Path(__file__).parents[2] / "src"
    if not sources.is_dir():
        pytest.skip("the sources are not at hand")
    named = set()
    for path in sources.rglob("*.[ch]pp"):
        if "option_table" not in path.parts:
            named |= set(re.findall(r'"([a-z0-9_]+)"', path.read_text()))
    unread = [option for option in registered_options() if option.name not in named]
    assert len(unread) > 250 and "ma57_pivtol" in [option.name for option in unread]
    assert [option.name for option in unread if option.has_effect] == []


def quadratic(hessianstructure):
    """Minimise (x0 - 1)² + (x1 - 2)² + x0·x1, whose minimum is (0, 2), with the Hessian
    [[2, 1], [1, 2]] given at the places of `hessianstructure`."""
    model = Model(lambda x: (x[0] - 1) ** 2 + (x[1] - 2) ** 2 + x[0] * x[1], [3.0, -1.0])
    rows, cols = hessianstructure
    full = np.array([[2.0, 1.0], [1.0, 2.0]])
    model.hessianstructure = lambda: (rows, cols)
    model.hessian = lambda x, lagrange, obj_factor: obj_factor * full[rows, cols]
    return model


def mirrored_pairs(rows, cols):
    """Each entry off the diagonal whose mirror is listed too, in the order first listed."""
    places = list(zip(rows, cols))
    pairs = []
    for r, c in places:
        if r != c and (c, r) in places and (c, r) not in [p for pair in pairs for p in pair]:
            pairs.append(((r, c), (c, r)))
    return pairs


def mirror_warning(rows, cols):
    pairs = mirrored_pairs(rows, cols)
    (r, c), (c_, r_) = pairs[0]
    more = f", and {len(pairs) - 1} more such pairs" if len(pairs) > 1 else ""
    return (
        f"hessianstructure() lists both ({r}, {c}) and ({c_}, {r_}){more}: only one triangle is "
        "read, the lower (row >= column) as np.tril_indices(n) gives, and an entry above the "
        "diagonal counts as its mirror below it. So the two values are added into one entry, and "
        "a symmetric Hessian counts it twice. Leave out the upper triangle"
    )


@pytest.mark.parametrize(
    "rows, cols",
    [([0, 0, 1, 1], [0, 1, 0, 1]), ([1, 1, 0, 0, 0], [1, 0, 0, 1, 0])],
    ids=["both triangles", "upper first, repeated"],
)
def test_both_triangles_of_the_hessian_are_warned_of_when_the_structure_is_read(rows, cols):
    problem = quadratic((rows, cols)).problem()
    with pytest.warns(UserWarning) as caught:
        problem.solve([3.0, -1.0])
    assert [str(w.message) for w in caught] == [mirror_warning(rows, cols)]


def test_a_dense_structure_names_its_first_mirrored_pair_and_counts_the_rest():
    n = 4
    rows, cols = (a.ravel().tolist() for a in np.indices((n, n)))
    model = Model(lambda x: x @ x, np.ones(n))
    model.hessianstructure = lambda: (rows, cols)
    model.hessian = lambda x, lagrange, obj_factor: obj_factor * np.eye(n).ravel()
    with pytest.warns(UserWarning) as caught:
        model.problem().solve(model.x0)
    assert [str(w.message) for w in caught] == [mirror_warning(rows, cols)]
    assert ", and 5 more such pairs" in str(caught[0].message)


@pytest.mark.parametrize(
    "structure", [([0, 1, 1], [0, 0, 1]), ([0, 0, 1], [0, 1, 1])], ids=["lower", "upper"]
)
def test_one_triangle_is_not_warned_of_and_solves(structure):
    model = quadratic(structure)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        x, info = model.problem().solve(model.x0)
    model.assert_solved(x, info)
    np.testing.assert_allclose(x, [0, 2], atol=1e-7)


def test_entries_repeated_in_one_triangle_are_not_warned_of():
    model = quadratic(([0, 1, 1, 1], [0, 0, 1, 0]))  # Added up, as entries at one place are.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        model.problem().solve(model.x0)


def two_equalities():
    """Minimise |x|² subject to x0 = 1 and x1 = 0: m = 2."""
    return Model(lambda x: x @ x, [0.5, 0.5], [(1, lambda x: x[0], 1), (0, lambda x: x[1], 0)])


@pytest.mark.parametrize(
    "pins, text",
    [
        ([0, 1, 7], "pin_constraint_indices[2] = 7 is not below m = 2"),
        ([2], "pin_constraint_indices[0] = 2 is not below m = 2"),
        ([1, -1], "pin_constraint_indices[1] = -1 is negative"),
    ],
)
def test_a_pin_out_of_range_is_named_by_its_position(pins, text):
    model = two_equalities()
    solver = velkin.Solver(model.problem())
    model.assert_solved(*solver.solve(model.x0))
    calls = [
        lambda: solver.parametric_step(pins, [0.1] * len(pins)),
        lambda: solver.reduced_hessian(pins),
        lambda: model.problem().solve_with_sens(model.x0, pins, [0.1] * len(pins)),
    ]
    for call in calls:
        with pytest.raises(ValueError) as error:
            call()
        assert str(error.value) == text


def test_a_pinned_inequality_is_named_by_its_position():
    model = Model(lambda x: x @ x, [0.5, 0.5], [(1, lambda x: x[0], 1), (0, lambda x: x[1], 1)])
    with pytest.raises(ValueError) as error:
        model.problem().solve_with_sens(model.x0, [0, 1], [0.1, 0.1])
    assert str(error.value) == (
        "pin_constraint_indices[1] = 1 is an inequality: only an equality (cl = cu) can be pinned"
    )
