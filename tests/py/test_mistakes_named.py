"""Mistakes that a solve survives, each named in one line of the log or one warning."""

import re
import traceback
import warnings
from pathlib import Path

import numpy as np
import pytest

import velkin
from support.model import Model, Portfolio, hs71, rosenbrock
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
    if name == "obj_scaling_factor":
        text += (
            ". To scale the objective, set nlp_scaling_obj_target_gradient, the size to which its "
            "largest gradient entry at x0 is then scaled"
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


LOOSE = re.compile(
    r" WARN velkin::algorithm: the objective at this solution, f = (\S+), is uncertain by (\S+) "
    r"\(the sum of z·s over the bounds, by which f may lie above the optimum\), (\S+) % of its "
    r"size, the larger of \|f\| here and at the start: the tolerance \(tol = 1e-8\) is absolute, "
    r"and an objective this small meets it loosely. To have more of its digits, scale it up with "
    r"nlp_scaling_obj_target_gradient = 1, which makes its largest gradient entry at x0 equal "
    r"to 1\n"
)


def dual_bound(model, info):
    """A lower bound on the portfolio's optimum from any multipliers of the right signs: the least
    value of its Lagrangian, which for this quadratic is had in closed form."""
    budget, earning = -info["mult_g"]
    earning = max(earning, 0.0)
    z_l, z_u = np.maximum(info["mult_x_L"], 0), np.maximum(info["mult_x_U"], 0)
    covariance = model.B @ model.B.T + np.diag(model.D)
    c = budget + earning * model.returns + z_l - z_u
    return -c @ np.linalg.solve(covariance, c) / 4 + budget + earning * model.cl[1] - z_u @ model.ub


def test_an_objective_that_the_tolerance_leaves_loose_is_warned_of_with_the_option_for_it(capfd):
    model = Portfolio()
    _, loose = model.solve()
    line = capfd.readouterr().err
    _, scaled = model.solve(nlp_scaling_obj_target_gradient=1.0)
    assert capfd.readouterr().err == ""
    assert loose["status_msg"] == scaled["status_msg"] == "Solve_Succeeded"

    optimum = dual_bound(model, scaled)
    assert scaled["obj_val"] - optimum <= 1e-4 * optimum
    # The status is true to the tolerance, and the warning to the objective.
    f, uncertainty, share = (float(text) for text in LOOSE.fullmatch(line).groups())
    assert f == pytest.approx(loose["obj_val"], rel=1e-6)
    assert loose["obj_val"] - optimum > 0.01 * optimum
    assert uncertainty >= loose["obj_val"] - optimum
    size = max(f, model.objective(model.x0))  # Where it ended, or where it started.
    assert share == pytest.approx(100 * uncertainty / size, rel=0.01)


def bounded_zero():
    """Minimise |x|² over x >= 0: the optimum 0 lies on every bound."""
    return Model(lambda x: x @ x, np.ones(5), lb=0)


def hs3():
    """The optimum 0 lies on the bound x1 >= 0, which the method relaxes: f ends just below 0."""
    return Model(lambda x: x[1] + 1e-5 * (x[1] - x[0]) ** 2, [10.0, 1.0], lb=[-np.inf, 0])


@pytest.mark.parametrize("model", [hs71, rosenbrock, bounded_zero, hs3])
@pytest.mark.parametrize("hessian", [True, False], ids=["exact", "limited-memory"])
def test_an_objective_that_is_not_loose_is_not_warned_of(model, hessian, capfd):
    model = model()
    model.assert_solved(*model.solve(hessian))
    assert capfd.readouterr().err == ""


def test_a_start_that_is_not_finite_is_named_by_its_entry(capfd):
    cases = [
        (rosenbrock(), [-np.inf, 1.0], "Invalid_Number_Detected"),
        # The interior-point method moves a start into its bounds, and so the entry onto a number.
        (hs71(), [1, np.nan, 5, 1], {"interior-point": "Solve_Succeeded"}),
    ]
    for algorithm in "interior-point", "active-set-sqp":
        for model, bad, status in cases:
            _, info = model.problem(algorithm=algorithm).solve(bad)
            if isinstance(status, dict):
                status = status.get(algorithm, "Invalid_Number_Detected")
            assert info["status_msg"] == status
            entry = int(np.flatnonzero(~np.isfinite(bad))[0])
            value = str(bad[entry])
            assert capfd.readouterr().err == (
                f" WARN velkin::py: velkin-py: x0[{entry}] is {value}: each entry of the starting "
                "point must be a finite number\n"
            )


@pytest.mark.parametrize(
    "keywords, text",
    [
        ({"lb": 0}, "lb: expected 3 numbers, a sequence or a 1-D array, got int 0; np.full(3, 0) "),
        ({"ub": 1.5}, "ub: expected 3 numbers, a sequence or a 1-D array, got float 1.5; "),
        ({"cl": np.float64(2)}, "cl: expected 1 number, a sequence or a 1-D array, got float64 2"),
        ({"cl": object()}, "cl: expected 1 number, a sequence or a 1-D array, got object <"),
    ],
)
def test_a_scalar_where_a_vector_belongs_is_named_with_what_it_must_be(keywords, text):
    arguments = {"cl": [0.0], "cu": [1.0], **keywords}
    with pytest.raises(TypeError) as error:
        velkin.Problem(3, 1, object(), **arguments)
    assert str(error.value).startswith(text)


def test_a_scalar_start_is_named_with_what_it_must_be():
    with pytest.raises(TypeError) as error:
        rosenbrock().problem().solve(1.0)
    assert str(error.value) == (
        "x0: expected 2 numbers, a sequence or a 1-D array, got float 1.0; np.full(2, 1.0) gives "
        "one value at every entry"
    )


def json_of(text):
    import json

    return json.loads(text)


def test_an_exception_in_an_evaluation_names_the_users_own_line(capfd):
    model = rosenbrock()
    model.gradient = lambda x: json_of("{gradient")  # json raises it, from its own code.
    assert model.solve()[1]["status"] < 0
    source = "return json.loads(text)"
    line = json_of.__code__.co_firstlineno + 3
    assert capfd.readouterr().err == (
        "ERROR velkin::py: velkin-py: gradient(): JSONDecodeError: Expecting property name "
        "enclosed in double quotes: line 1 column 2 (char 1). "
        f'File "{__file__}", line {line}, in json_of: {source}\n'
    )


def sqp_warnings(model, **options):
    problem = model.problem(algorithm="active-set-sqp", **options)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        model.assert_solved(*problem.solve(model.x0))
    assert all(w.category is UserWarning and w.filename == __file__ for w in caught)
    return [str(w.message) for w in caught]


def ignored_by_sqp(name, instead):
    return f'option "{name}" has no effect with algorithm "active-set-sqp": {instead}'


def test_what_the_sqp_method_does_not_read_is_warned_of_with_what_it_reads():
    model = hs71()
    model.intermediate = lambda **_: True
    options = {"tol": 1e-9, "max_iter": 50, "acceptable_tol": 1e-4, "mu_strategy": "adaptive"}
    assert sqp_warnings(model, print_level=5, **options) == [
        ignored_by_sqp("mu_strategy", "it steers the interior-point method alone"),
        ignored_by_sqp(
            "tol", "that method's convergence test reads sqp_dual_inf_tol and sqp_constr_viol_tol"
        ),
        ignored_by_sqp(
            "acceptable_tol",
            "that method has no acceptable level: it converges when sqp_dual_inf_tol and "
            "sqp_constr_viol_tol are met",
        ),
        ignored_by_sqp(
            "print_level", "that method prints its iterations only with sqp_print_level = 1"
        ),
        ignored_by_sqp("max_iter", "that method reads sqp_max_iter instead"),
        'problem_obj.intermediate() is not called with algorithm "active-set-sqp": that method '
        "reports no iterations to it, so it can neither watch nor stop the solve; sqp_print_level "
        "= 1 prints the iterations",
    ]


def test_what_the_sqp_method_reads_is_not_warned_of():
    # print_level 0 asks for the silence that the method keeps anyway.
    options = {"sqp_dual_inf_tol": 1e-7, "sqp_max_iter": 50, "hessian_approximation": "exact"}
    assert sqp_warnings(hs71(), **options) == []


def test_a_solver_run_by_the_sqp_method_says_that_it_keeps_no_factor():
    model = hs71()
    solver = velkin.Solver(model.problem(algorithm="active-set-sqp"))
    with pytest.warns(UserWarning) as caught:
        x, info = solver.solve(model.x0)
    model.assert_solved(x, info)
    assert [str(w.message) for w in caught] == [
        'Solver.solve: algorithm "active-set-sqp" keeps no KKT factor, so converged stays False '
        "and the queries raise: parametric sensitivity needs the interior-point method's final KKT "
        "matrix. Leave algorithm at its default for it"
    ]
    assert solver.converged is False
    why = (
        'the last solve (Solve_Succeeded) ran algorithm "active-set-sqp", which keeps no KKT '
        "factor; the queries need the interior-point method's final KKT matrix"
    )
    for query in solver.parametric_step, solver.reduced_hessian:
        with pytest.raises(RuntimeError) as error:
            query([1], [0.1]) if query == solver.parametric_step else query([1])
        assert str(error.value) == "Solver: not converged: " + why
    with pytest.raises(RuntimeError) as error:
        solver.kkt_solve_many([1.0], 1)
    assert str(error.value) == "kkt_solve_many: no converged factor (call solve() first): " + why


def test_a_solver_that_did_not_converge_says_with_which_status():
    model = hs71()
    solver = velkin.Solver(model.problem(max_iter=2))
    assert solver.solve(model.x0)[1]["status_msg"] == "Maximum_Iterations_Exceeded"
    with pytest.raises(RuntimeError) as error:
        solver.kkt_solve([0.0])
    assert str(error.value) == (
        "Solver: not converged: the last solve ended with Maximum_Iterations_Exceeded, and a "
        "factor is kept only after Solve_Succeeded or Solved_To_Acceptable_Level"
    )


def test_an_sqp_start_from_an_interior_point_solution_is_not_warned_of(capfd):
    model = hs71()
    x, info = model.solve()
    assert x[0] < model.lb[0]  # By the interior-point method's relaxation of the bounds.
    warm = model.problem(algorithm="active-set-sqp")
    _, again = warm.solve(x, lagrange=info["mult_g"], zl=info["mult_x_L"], zu=info["mult_x_U"])
    assert (again["status_msg"], again["iter_count"]) == ("Solve_Succeeded", 0)
    assert capfd.readouterr().err == ""
    outside = x - [1e-6, 0, 0, 0]  # Beyond any relaxation.
    warm.solve(outside)
    assert capfd.readouterr().err.startswith(
        f" WARN velkin::sqp: x0 lies outside the bounds at x0[0] = {float(outside[0])!r} (below 1)"
    )


class Large:
    """|x|² in 200,000 variables, with a Hessian only if asked."""

    n = 200_000

    def __init__(self, hessian):
        if hessian:
            self.hessianstructure = lambda: (np.arange(self.n), np.arange(self.n))
            self.hessian = lambda x, lagrange, obj_factor: np.full(self.n, 2 * obj_factor)

    def objective(self, x):
        return x @ x

    def gradient(self, x):
        return 2 * x


@pytest.mark.parametrize(
    "hessian, options, kind, remedy",
    [
        (
            False,
            {},
            "limited-memory BFGS",
            "Give the problem hessian() and hessianstructure(), and the method uses their sparse "
            'exact Hessian (sqp_hessian = "exact")',
        ),
        (
            True,
            {"sqp_hessian": "damped-bfgs"},
            "damped BFGS",
            'Set sqp_hessian = "exact", and the method uses the problem\'s sparse Hessian',
        ),
    ],
)
def test_an_sqp_hessian_too_large_says_what_it_needs_and_what_avoids_it(
    hessian, options, kind, remedy, capfd
):
    problem = velkin.Problem(Large.n, 0, Large(hessian))
    for name, value in {"algorithm": "active-set-sqp", **options}.items():
        problem.add_option(name, value)
    _, info = problem.solve(np.ones(Large.n))
    assert info["status_msg"] == "Insufficient_Memory"
    assert capfd.readouterr().err == (
        f" WARN velkin::sqp: the SQP method's {kind} Hessian is a dense matrix, and at n = 200000 "
        "its lower triangle would hold 2.0e10 entries, 160.0 GB of values alone: more than fit "
        f"here. {remedy}; or solve by the interior-point method (leave algorithm at its "
        "default), whose limited-memory Hessian is never formed\n"
    )


@pytest.mark.parametrize(
    "structure, text",
    [
        (
            [(0, 0), (1, 0), (1, 1)],
            "hessianstructure() returned a list of 3 items: structure must be a (rows, cols) pair, "
            "not a list of (row, col) pairs; tuple(zip(*pairs)) turns the one into the other",
        ),
        (None, "hessianstructure() returned None: structure must be a tuple or list (rows, cols)"),
        (([0, 1], [0]), "hessianstructure(): structure rows and cols length mismatch: 2 vs 1"),
        (([0, "a"], [0, 0]), "hessianstructure(): structure rows: expected int sequence"),
    ],
)
def test_a_malformed_structure_is_named(structure, text):
    model = quadratic(([0], [0]))
    model.hessianstructure = lambda: structure
    with pytest.raises(ValueError) as error:
        model.problem().solve(model.x0)
    assert str(error.value).startswith(text)


def test_a_problem_without_variables_is_said_to_need_one():
    class Empty:
        def hessianstructure(self):
            return [0], [0]

        def hessian(self, x, lagrange, obj_factor):
            return [1.0]

    with pytest.warns(UserWarning) as caught:
        problem = velkin.Problem(0, 0, Empty())
    assert [str(w.message) for w in caught] == [
        "n = 0: a problem needs at least one variable, so a solve ends with "
        "Invalid_Problem_Definition"
    ]
    with pytest.raises(ValueError) as error:
        problem.solve([])
    assert str(error.value) == (
        "hessianstructure: structure rows[0] = 0 out of range [0, 0): the problem has n = 0, and a "
        "solve needs at least one variable"
    )
