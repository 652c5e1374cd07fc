"""The active-set SQP method, its warm starts and its working sets."""

import types

import numpy as np
import pytest

import velkin
from fuzz.random_solves import Case
from fuzz.verdicts import untruths
from support.model import HS71_SOLUTION, INF, Model, hs71, rosenbrock
from support.options import registered_options
from support.subprocesses import run_python

SQP = {"algorithm": "active-set-sqp"}
INACTIVE, AT_LOWER, AT_UPPER, FIXED = range(4)
EQUALITY = FIXED
TOLERANCE = 1e-4  # The default of sqp_dual_inf_tol.

VARIANTS = {
    "exact": {},
    "l1": {"sqp_globalization": "l1-elastic"},
    "bfgs": {"sqp_hessian": "damped-bfgs"},
    "no Hessian": {"hessian": False},
}


def square(x):
    return x @ x


def parabola(lb=-5, ub=5):
    return Model(lambda x: (x[0] - 1) ** 2, [0], lb=lb, ub=ub)


def interleaved():
    """A fixed variable between free ones, and inequalities around an equality."""
    return Model(
        lambda x: square(x - [-2, 0, 1, 5, 3]) + x[1] * x[2],
        [1, 9, 1, 1, 1],
        [
            (3, lambda x: x[2] * x[4], INF),
            (5, lambda x: x[1] + x[2] + x[3] ** 2, 5),
            (-9, lambda x: x[0] + x[2], 9),
            (-INF, lambda x: x[3] + x[4], 3.5),
        ],
        lb=[0, 2, -INF, -INF, -INF],
        ub=[INF, 2, INF, INF, INF],
    )


INTERLEAVED_SET = [
    [AT_LOWER, FIXED, INACTIVE, INACTIVE, INACTIVE],
    [AT_LOWER, EQUALITY, INACTIVE, AT_UPPER],
]


def as_lists(working_set):
    return [part.tolist() for part in working_set]


def multipliers(info):
    return info["mult_g"], info["mult_x_L"], info["mult_x_U"]


SOLVABLE = {
    "hs71": (hs71(), HS71_SOLUTION),
    "rosenbrock": (rosenbrock(), [1, 1]),
    "negative curvature": (Model(lambda x: x[0] ** 4 - x[0] ** 2, [0.1], lb=0), [0.5**0.5]),
    "full steps diverge": (Model(lambda x: np.sqrt(1 + x[0] ** 2), [2]), [0]),
    "bound met late": (Model(lambda x: (x[0] - 3) ** 4, [0], ub=1.5), [1.5]),
    "start outside the bounds": (Model(lambda x: (x[0] + 1) ** 3, [0.4], lb=1), [1]),
    "objective's domain": (Model(lambda x: x[0] - np.log(x[0]), [9]), [1]),
    "row's domain": (Model(lambda x: x[0], [9], [(0, lambda x: np.log(x[0]), INF)]), [1]),
    "linear": (
        Model(lambda x: -x[0], [0], [(-INF, lambda x: x[0], 1), (-INF, lambda x: 2 * x[0], 2.1)]),
        [1],
    ),
    "inconsistent linearisation": (
        Model(square, [0.1], [(4, square, INF)], lb=0, ub=3),
        [2],
    ),
    "bounds that worsen the rows": (
        Model(square, [-0.6, -0.1], [(25, np.prod, INF)], lb=[2, 0], ub=50),
        [5, 5],
    ),
    "zero Jacobian at the start": (Model(sum, [0, 0], [(2, square, 2)]), [-1, -1]),
    "multiplier above the elastic penalty": (
        Model(lambda x: 1e8 * square(x), [0], [(1, sum, INF)]),
        [1],
    ),
    "repeated equality": (
        Model(square, [3, 1], [(1, sum, 1), (2, lambda x: 2 * sum(x), 2)]),
        [0.5, 0.5],
    ),
    "repeated equality under a steep objective": (
        Model(lambda x: 1e8 * square(x), [3, 1], [(1, sum, 1), (2, lambda x: 2 * sum(x), 2)]),
        [0.5, 0.5],
    ),
    "equalities that agree within the tolerance": (
        Model(square, [3, 1], [(1, sum, 1), (1 + 1e-7, sum, 1 + 1e-7)]),
        [0.5, 0.5],
    ),
    "a row that all but repeats an equality": (
        Model(
            lambda x: (sum(x) + 1) ** 2 + (x[0] - x[1] - 1e4) ** 2,
            [0, 0],
            [(0, sum, 0), (0, lambda x: sum(x) + 1e-10 * x[1], INF)],
        ),
        [5000, -5000],
    ),
    "more equalities than variables": (
        Model(square, [3, 1], [(1, lambda x: x[0], 1), (2, lambda x: x[1], 2), (2, np.prod, 2)]),
        [1, 2],
    ),
    "all variables fixed": (Model(square, [0, 0], [(3, sum, 3)], lb=[1, 2], ub=[1, 2]), [1, 2]),
}


@pytest.mark.parametrize("variant", VARIANTS)
@pytest.mark.parametrize("name", SOLVABLE)
def test_solves(name, variant):
    model, solution = SOLVABLE[name]
    x, info = model.solve(**VARIANTS[variant], **SQP)
    model.assert_solved(x, info, TOLERANCE)
    np.testing.assert_allclose(x, solution, atol=1e-3)


INFEASIBLE = {
    "parallel equalities": Model(square, [0, 0], [(1, sum, 1), (2, sum, 2)]),
    "row against bound": Model(square, [1, 1], [(-1, lambda x: x[0], -1)], lb=0),
    "circle around the box": Model(square, [0.3, 0.1], [(9, square, INF)], lb=-1, ub=1),
    "fixed off the row": Model(square, [0, 0], [(4, sum, 4)], lb=[1, 2], ub=[1, 2]),
}


@pytest.mark.parametrize("variant", VARIANTS)
@pytest.mark.parametrize("name", INFEASIBLE)
def test_detects_infeasibility(name, variant):
    _, info = INFEASIBLE[name].solve(**VARIANTS[variant], **SQP)
    assert info["status_msg"] == "Infeasible_Problem_Detected"


@pytest.mark.parametrize("variant", VARIANTS)
def test_the_status_follows_the_gap_between_two_planes(variant):
    """As on the interior-point route, a violation counts as infeasibility only once it is clear:
    planes 5e-5 apart might be one plane, rounded."""
    for gap, infeasible in [(1e-3, True), (5e-5, False)]:
        model = Model(square, [0, 0], [(1, sum, 1), (1 + gap, sum, 1 + gap)])
        info = model.solve(**VARIANTS[variant], **SQP)[1]
        if infeasible:
            assert info["status_msg"] == "Infeasible_Problem_Detected"
        else:
            assert info["status"] not in (0, 1, 2), info["status_msg"]


@pytest.mark.parametrize("variant", VARIANTS)
def test_a_dead_end_after_a_feasible_start_is_no_infeasibility(variant):
    # A full step leads to x = 0, where the row is violated and its slope vanishes.
    model = Model(lambda x: 9 * x[0], [np.pi], [(-INF, lambda x: np.cos(x[0]), 0)], lb=0)
    _, info = model.solve(**VARIANTS[variant], **SQP)
    assert info["status_msg"] != "Infeasible_Problem_Detected"


def test_an_inconsistent_linearisation_takes_the_elastic_step_and_keeps_the_multipliers():
    model = Model(lambda x: square(x - 1), [0.1, 0], [(4, lambda x: x[0] ** 2, INF)], lb=0, ub=3)
    x, info = model.problem(sqp_max_iter=1, **SQP).solve(model.x0, lagrange=[-0.5])
    np.testing.assert_allclose(x, [3, 1])
    assert info["mult_g"] == [-0.5]


@pytest.mark.parametrize("variant", VARIANTS)
@pytest.mark.parametrize("f", [lambda x: -x[0], lambda x: -square(x), lambda x: -np.exp(x[0])])
def test_an_unbounded_problem_is_neither_solved_nor_infeasible(f, variant):
    _, info = Model(f, [1, 2], [(0, sum, INF)], lb=0).solve(**VARIANTS[variant], **SQP)
    assert info["status"] not in (0, 1, 2)


# The one feasible point is the minimiser, but no multipliers exist there: they grow without bound.
CUSP = Model(
    lambda x: x[0] + x[1] / 2,
    [1, 1],
    [(0, lambda x: x[1] - x[0] ** 2, INF), (-INF, lambda x: x[1] + x[0] ** 2, 0)],
)
QUASI_NEWTON = {**VARIANTS, "lbfgs": {"sqp_hessian": "lbfgs"}}


@pytest.mark.parametrize("variant", QUASI_NEWTON)
def test_no_success_where_no_multipliers_exist(variant):
    # Where the multipliers cancel each other at 1e44, their residual comes out as 0 in rounding.
    x, info = CUSP.solve(**QUASI_NEWTON[variant], **SQP)
    gradient, _, jacobian = CUSP.first_order(x)
    stationarity = abs(gradient + jacobian.T @ info["mult_g"]).max()
    assert info["status"] != 0 or stationarity <= TOLERANCE, f"{stationarity:.1e}"


# One row given twice, once with an upper and once with a lower bound of 0: multipliers of any size
# pull against each other along the two copies and cancel exactly.
TWICE = Model(
    lambda x: -x[0] + square(x), [0, 0], [(-INF, lambda x: x[0], 0), (0, lambda x: x[0], INF)]
)


@pytest.mark.parametrize(
    "model, x, mult_g, untruth",
    [
        # What the method once said at the cusp, where the multipliers cancel in rounding alone.
        (CUSP, [-4.76e-45, 2.92e-105], [-5.25e43, -5.25e43], "rounding hides stationarity"),
        (TWICE, [0, 0], [1e7 + 1, -1e7], None),
    ],
    ids=["cusp", "row given twice"],
)
def test_the_random_check_counts_a_success_as_untrue_only_where_no_multipliers_exist(
    model, x, mult_g, untruth
):
    x = np.array(x)
    info = {
        "status": 0,
        "obj_val": model.objective(x),
        "g": model.constraints(x),
        "mult_g": np.array(mult_g),
        "mult_x_L": np.zeros(2),
        "mult_x_U": np.zeros(2),
    }
    names = ("n", "m", "lb", "ub", "cl", "cu", "constraints")
    checked = types.SimpleNamespace(
        **{name: getattr(model, name) for name in names},
        slopes=lambda x: np.vstack([model.gradient(x), model.dense_jacobian(x)]),
        values=lambda x: np.append(model.objective(x), model.constraints(x)),
        convex=False,
        feasible=True,
        largest_magnitude=1.0,
    )
    options = {option.name: option.default for option in registered_options()} | SQP
    found = list(untruths(checked, options, x, info, sensible=True))
    if untruth is None:
        assert found == []
    else:
        assert any(untruth in found_untruth for found_untruth in found), found


@pytest.mark.parametrize("variant", QUASI_NEWTON)
def test_unbounded_beside_a_circle_given_twice_diverges(variant):
    a = 0.6751687613569691
    circle = Model(
        lambda x: [1.34, -0.19, 2.14, 1.25] @ x + (x[[0, 1, 3]] ** 4).sum() / 10,
        [-1.86, 0.91, 0.02, -0.84],
        [(a, lambda x: x[:2] @ x[:2], a), (2 * a, lambda x: 2 * x[:2] @ x[:2], 2 * a)],
    )
    x, info = circle.solve(**QUASI_NEWTON[variant], **SQP)
    assert info["status"] not in (0, 1, 2), info["status_msg"]
    if info["status_msg"] == "Diverging_Iterates":
        assert abs(x).max() > 1e20
    if variant == "bfgs":
        assert info["status_msg"] == "Diverging_Iterates"


def test_hundreds_of_violated_rows():
    n = 250
    functions = types.SimpleNamespace(
        objective=square,
        gradient=lambda x: 2 * x,
        constraints=lambda x: x,
        jacobianstructure=lambda: np.diag_indices(n),
        jacobian=np.ones_like,
        hessianstructure=lambda: np.diag_indices(n),
        hessian=lambda x, lagrange, factor: np.full(n, 2 * factor),
    )
    problem = velkin.Problem(n, n, functions, cl=np.ones(n), cu=np.full(n, INF))
    problem.add_option("algorithm", "active-set-sqp")
    x, info = problem.solve(np.zeros(n))
    assert (info["status"], info["iter_count"]) == (0, 1)
    np.testing.assert_allclose(x, 1)


def test_refuses_a_dense_hessian_that_cannot_fit():
    n = 100_000
    functions = types.SimpleNamespace(objective=square, gradient=lambda x: 2 * x)
    problem = velkin.Problem(n, 0, functions)
    problem.add_option("algorithm", "active-set-sqp")
    assert problem.solve(np.ones(n))[1]["status_msg"] == "Insufficient_Memory"


@pytest.mark.parametrize("name", ["objective", "gradient", "constraints", "jacobian", "hessian"])
def test_nan_at_the_iterate_is_an_invalid_number(name):
    model = hs71()
    sound = getattr(model, name)
    setattr(model, name, lambda *arguments: sound(*arguments) * np.nan)
    x, info = model.solve(**SQP)
    assert info["status_msg"] == "Invalid_Number_Detected"
    np.testing.assert_array_equal(x, model.x0)


def test_an_interrupt_passes_through_and_the_problem_stays_usable():
    model = hs71()
    problem = model.problem(**SQP)

    def interrupt(*_):
        raise KeyboardInterrupt

    model.hessian = interrupt
    with pytest.raises(KeyboardInterrupt):
        problem.solve(model.x0)
    del model.hessian
    model.assert_solved(*problem.solve(model.x0), TOLERANCE)


@pytest.mark.parametrize(
    "options, status, iterations",
    [({"sqp_max_iter": 0}, -1, 0), ({"sqp_max_iter": 2}, -1, 2), ({"sqp_bt_min_alpha": 1.0}, 3, 0)],
)
def test_limits(options, status, iterations):
    model = hs71()
    x, info = model.solve(**options, **SQP)
    assert (info["status"], info["iter_count"]) == (status, iterations)
    assert np.array_equal(x, model.x0) == (iterations == 0)
    assert info["obj_val"] == model.objective(x)


def test_tight_tolerances_are_met_silently(capfd):
    model = hs71()
    model.intermediate = lambda **_: False
    options = {"print_level": 5, "sqp_dual_inf_tol": 1e-11, "sqp_constr_viol_tol": 1e-11}
    model.assert_solved(*model.solve(**options, **SQP), 1e-11)
    assert capfd.readouterr() == ("", "")


def test_the_print_level_shows_a_row_for_each_iteration(capfd):
    model = rosenbrock()
    x, info = model.solve(sqp_print_level=1, **SQP)
    header, *rows = capfd.readouterr().out.splitlines()
    assert header == "iter      objective   inf_pr   inf_du    compl  time(s)"
    rows = [row for row in rows if row != header]
    assert [int(row.split()[0]) for row in rows] == list(range(info["iter_count"] + 1))
    assert float(rows[0].split()[1]) == pytest.approx(model.objective(model.x0), rel=1e-7)
    assert float(rows[-1].split()[1]) == pytest.approx(info["obj_val"], rel=1e-7)
    assert all(len(row) == len(header) for row in rows)


def test_the_debug_switch_tells_why_a_qp_failed():
    # A Hessian entry near the largest double: no shift that makes it convex can be represented.
    code = """
        from support.model import Model
        info = Model(lambda x: -1e308 * x[0] * x[1], [1, 1]).solve(algorithm="active-set-sqp")[1]
        assert info["status_msg"] == "Error_In_Step_Computation" and info["working_set"] is None
    """
    message = 'optimize_with_warm_start error: QpFailure(LinearSolverFailure("backend reported'
    assert message in run_python(code, VELKIN_DBG_SQP="").stderr


def test_a_qp_without_an_answer_ends_the_solve_where_it_was_asked():
    model = Model(lambda x: -1e308 * x[0] * x[1], [1, 1])
    x, info = model.solve(**SQP)
    assert (info["status_msg"], info["iter_count"]) == ("Error_In_Step_Computation", 0)
    np.testing.assert_array_equal(x, model.x0)
    assert info["obj_val"] == model.objective(model.x0)


def test_a_start_outside_the_bounds_is_named_before_the_functions_fail_there(capfd):
    # log(x) is evaluated at x0 as it is, and is not defined at its entries 1 and 3.
    model = Model(
        lambda x: np.sum(np.log(x)), [1, -1, 5, -2], lb=[0, 0, 2, 0], ub=[INF, INF, 4, INF]
    )
    with np.errstate(invalid="ignore"):
        info = model.solve(**SQP)[1]
    assert info["status_msg"] == "Invalid_Number_Detected"
    assert capfd.readouterr().err.splitlines()[0] == (
        " WARN velkin::sqp: x0 lies outside the bounds at x0[1] = -1 (below 0),"
        " x0[2] = 5 (above 4), x0[3] = -2 (below 0):"
        " the SQP method evaluates the problem there before its first step"
    )


@pytest.mark.parametrize(
    "seed",
    [
        pytest.param(17347, id="no shift gives the inertia"),
        pytest.param(4991, id="numerical error"),
        pytest.param(13230, id="iteration limit"),
        pytest.param(13110, id="unbounded"),
    ],
)
def test_a_random_solve_whose_qp_fails_ends_with_a_true_status(seed):
    # Random problems and options on which a QP of the method has no answer: the solve fails, but
    # with no internal error, which would stand for a broken invariant.
    with np.errstate(all="ignore"):
        status, untruths = Case(seed).run()
    assert status != "Internal_Error" and untruths == []


def test_working_set_and_multipliers_are_in_the_users_order():
    model = interleaved()
    problem = model.problem(**SQP)
    x, info = problem.solve(model.x0)
    model.assert_solved(x, info, TOLERANCE)
    assert as_lists(info["working_set"]) == as_lists(problem.get_working_set()) == INTERLEAVED_SET

    again, warm = problem.solve(x, *multipliers(info), info["working_set"])
    assert (warm["status"], warm["iter_count"]) == (0, 0)
    assert as_lists(warm["working_set"]) == INTERLEAVED_SET
    np.testing.assert_array_equal(again, x)


def test_a_solution_without_its_multipliers_takes_one_step():
    model = interleaved()
    x, _ = model.solve(sqp_dual_inf_tol=1e-12, **SQP)
    for options in VARIANTS.values():
        _, info = model.problem(**options, **SQP).solve(x)
        assert (info["status"], info["iter_count"]) == (0, 1)


def test_an_interior_point_solution_is_classified_and_carried_over():
    model = interleaved()
    x, info = model.solve()
    bounds = (x, model.lb, model.ub, info["g"], model.cl, model.cu)
    working_set = velkin.classify_working_set(*bounds, *multipliers(info), 0)
    assert as_lists(working_set) == INTERLEAVED_SET

    model.cu[3] += 0.01
    problem = model.problem(**SQP)
    problem.set_working_set(working_set)
    x, warm = problem.solve(x, *multipliers(info))
    model.assert_solved(x, warm, TOLERANCE)
    assert 1 <= warm["iter_count"] <= 3
    assert as_lists(warm["working_set"]) == INTERLEAVED_SET


def test_a_warm_start_notices_that_its_bound_has_moved():
    x, info = parabola(lb=2).solve(**SQP)
    assert as_lists(info["working_set"]) == [[AT_LOWER], []]
    for moved in (parabola(), parabola(lb=-INF)):
        solution, warm = moved.problem(**SQP).solve(x, *multipliers(info), info["working_set"])
        assert warm["status"] == 0
        np.testing.assert_allclose(solution, [1])


def test_any_working_set_leads_to_a_solution():
    model = interleaved()
    problem = model.problem(**SQP)
    random = np.random.default_rng(0)
    for _ in range(20):
        guess = random.integers(4, size=model.n), random.integers(4, size=model.m)
        model.assert_solved(*problem.solve(model.x0, working_set=guess), TOLERANCE)


@pytest.mark.parametrize(
    "value, lower, upper, pull, status",
    [
        (0, 0, 1, 1, AT_LOWER),
        (1, 0, 1, -1, AT_UPPER),
        (0.5, 0, 1, 1, INACTIVE),
        (0, 0, 1, 1e-9, AT_LOWER),
        (0, 0, 1, -1e-9, INACTIVE),
        (0, 0, 1, np.nan, INACTIVE),
        (7, 0, 1e-7, -1, FIXED),
        (0.75e-6, 0, 1.5e-6, -1, AT_UPPER),
        (0.75e-6, 0, 1.5e-6, 0, AT_LOWER),
        (-1e19, -1e19, 1, 1, INACTIVE),
    ],
)
def test_classification_of_variables_and_rows(value, lower, upper, pull, status):
    """`pull` is the multiplier with the sign of z_l - z_u; a row's has the opposite sign."""
    variable = [value], [lower], [upper]
    rows = [value] * 2, [lower] * 2, [upper] * 2
    working_set = velkin.classify_working_set(*variable, *rows, [-pull] * 2, [pull], [0], m_eq=1)
    assert as_lists(working_set) == [[status], [EQUALITY, status]]
