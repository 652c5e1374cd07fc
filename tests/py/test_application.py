"""From options to a status: refused problems, the hand-back, scaling, the ℓ1 route and reports."""

import numpy as np
import pytest

import velkin
from support.model import HS71_SOLUTION, INF, Model, hs71, overdetermined, rosenbrock


def test_info_describes_the_returned_point():
    model = hs71()
    x, info = model.solve()
    assert " ".join(info) == (
        "status status_msg obj_val g mult_g mult_x_L mult_x_U iter_count mu working_set"
    )
    model.assert_solved(x, info)
    assert x == pytest.approx(HS71_SOLUTION)
    assert info["obj_val"] == model.objective(x)
    assert np.array_equal(info["g"], model.constraints(x))


@pytest.mark.parametrize(
    "model, status",
    [
        (overdetermined(), "Not_Enough_Degrees_Of_Freedom"),
        (Model(np.sum, [1], lb=2, ub=1), "Invalid_Problem_Definition"),
        (Model(lambda x: x[0] ** 2, [1, 1], lb=[0, INF]), "Invalid_Problem_Definition"),
        (Model(np.sum, []), "Invalid_Problem_Definition"),
    ],
)
def test_a_refused_problem_gives_zeros(model, status):
    x, info = model.solve()
    assert (info["status_msg"], info["obj_val"], info["iter_count"]) == (status, 0, 0)
    assert x.tolist() == [0] * model.n and info["mult_g"].tolist() == [0] * model.m


@pytest.mark.parametrize(
    "options",
    [
        {},
        {"l1_exact_penalty_barrier": True, "l1_penalty_init": 1e4},
        {"algorithm": "active-set-sqp"},
    ],
)
def test_multipliers_are_in_the_users_units_and_cover_fixed_variables(options):
    model = Model(
        lambda x: 1000 * x[0] + 300 * x[1] * x[2] + (x[3] - 5) ** 2,
        [2, 0, 1, 0],
        [(-INF, lambda x: 500 * x[3], 1000), (4, lambda x: x[2] + x[1], 4)],
        lb=[1, 3, -INF, -INF],
        ub=[INF, 3, INF, INF],
    )
    x, info = model.solve(**options)
    model.assert_solved(x, info, tol=1e-4)
    assert info["mult_x_L"][0] == pytest.approx(1000) and info["mult_x_U"][1] == pytest.approx(600)


@pytest.mark.parametrize("l1", [False, True])
def test_a_negative_objective_factor_maximises(l1):
    model = Model(np.sum, [1, 0.5], [(2, lambda x: x @ x, 2)])
    problem = model.problem(nlp_scaling_method="user-scaling", l1_exact_penalty_barrier=l1)
    problem.set_problem_scaling(-2.0, g_scaling=[10])
    with pytest.raises(ValueError, match="g_scaling: expected length 1, got 2"):
        problem.set_problem_scaling(1.0, g_scaling=[1, 1])
    assert problem.solve(model.x0)[0] == pytest.approx([1, 1])
    problem.clear_problem_scaling()
    assert problem.solve([-1, -0.5])[0] == pytest.approx([-1, -1])


@pytest.mark.parametrize("factor", [0.0, -0.0, 5e-324, 1e-300, -1e-160, np.nan, INF, -INF])
def test_an_objective_factor_that_would_be_lost_is_refused(factor):
    problem = hs71().problem(nlp_scaling_method="user-scaling")
    problem.set_problem_scaling(1.5e-154)  # Kept: it is raised to `nlp_scaling_min_value`.
    with pytest.raises(ValueError, match="obj_scaling must be finite and at least 1.49e-154"):
        problem.set_problem_scaling(factor)


def failing_at_last_call(model, name, failure, options):
    """`model` whose method `name` fails in its last call of a solve with `options`."""
    calls = []
    original = getattr(model, name)

    def counted(*arguments):
        calls.append(None)
        return original(*arguments)

    setattr(model, name, counted)
    assert model.solve(**options)[1]["status"] == 0
    last = len(calls)

    def failing(*arguments):
        calls.append(None)
        if len(calls) - last == last:
            return failure(original(*arguments))
        return original(*arguments)

    setattr(model, name, failing)
    return model


def raising(value):
    raise ValueError("on purpose")


@pytest.mark.parametrize(
    "options",
    [{}, {"l1_exact_penalty_barrier": "yes"}, {"algorithm": "active-set-sqp"}],
    ids=["IP", "l1", "SQP"],
)
@pytest.mark.parametrize(
    "name, failure",
    [
        ("objective", lambda value: np.nan),
        ("objective", raising),
        ("constraints", lambda value: np.full_like(value, np.inf)),
        ("constraints", lambda value: np.append(value, 0.0)),
        ("gradient", lambda value: np.nan * value),
        ("jacobian", raising),
    ],
)
def test_a_success_reports_values_computed_at_its_point(name, failure, options):
    """The last calls come after convergence; those of the derivatives give the multipliers of the
    fixed variable."""
    model = Model(
        lambda x: (x[0] - 1) ** 2 + x[1] ** 2 + x[0] * x[2],
        [0, 0, 2],
        [(1, lambda x: x[0] + x[1], INF)],
        lb=[-INF, -INF, 2],
        ub=[INF, INF, 2],
    )
    x, info = failing_at_last_call(model, name, failure, options).solve(**options)
    assert info["status_msg"] == "Invalid_Number_Detected"


def quartic(**bounds):
    """The gradient at x0 is 4e9, so the objective's factor chosen there is 2.5e-8."""
    return Model(lambda x: x[0] ** 4, [1000], **bounds)


def cliff():
    return Model(
        lambda x: (x[0] - 1) ** 2 + (x[1] - 2) ** 2 + 1e16 * np.exp(-100 * (x[0] + x[1])), [0, 0]
    )


def decay_fit():
    """a·exp(−b·t) + c fitted to noisy data from a start where the residual, and with it the
    gradient, is large; b ≥ 0 is inactive at the fit."""
    t = np.linspace(0, 10, 40)
    data = 3 * np.exp(-0.7 * t) + 0.5 + 0.05 * np.random.default_rng(0).normal(size=t.size)
    return Model(
        lambda x: sum((x[0] * np.exp(-x[1] * ti) + x[2] - yi) ** 2 for ti, yi in zip(t, data)),
        [100, 0.01, -50],
        lb=[-INF, 0, -INF],
    )


def scaled_row():
    """At x0 the objective's factor is 1.7e-7 and the row's 1e-8, so that the row's multiplier is
    huge in the scaled problem and would excuse a large gradient of the Lagrangian."""
    return Model(
        lambda x: 1e-3 * (2.45 * (x[0] + 0.58) ** 6 + 0.53 * (x[1] - 1.43) ** 4),
        [131.5, 1],
        [(-INF, lambda x: 1e-4 * (np.exp(x[0]) - x[1] - 0.418), 0)],
        lb=[-0.78, -INF],
    )


@pytest.mark.parametrize(
    "model, options, solves",
    [
        pytest.param(quartic(), {}, True, id="quartic"),
        pytest.param(
            scaled_row(), {"hessian": False, "mu_strategy": "adaptive"}, False, id="scaled row"
        ),
        pytest.param(scaled_row(), {"hessian": False}, False, id="scaled row, monotone"),
        pytest.param(scaled_row(), {}, True, id="scaled row, exact Hessian"),
        pytest.param(quartic(), {"hessian": False}, True, id="quartic without Hessian"),
        pytest.param(
            quartic(), {"nlp_scaling_obj_target_gradient": 1.0}, True, id="quartic, target"
        ),
        pytest.param(cliff(), {}, True, id="cliff"),
        pytest.param(
            Model(rosenbrock().f, [-2, 1], lb=[-INF, -1.5]), {}, True, id="far bound"
        ),
        # After tiny steps, mu falls below mu_min as far as the final point's scale needs.
        pytest.param(quartic(lb=-1), {}, True, id="quartic with bound"),
        pytest.param(
            quartic(lb=-1),
            {"mu_strategy": "adaptive", "max_iter": 200},
            True,
            id="quartic with bound, adaptive",
        ),
        pytest.param(decay_fit(), {}, True, id="fit with bound"),
        pytest.param(decay_fit(), {"mu_strategy": "adaptive"}, True, id="fit with bound, adaptive"),
    ],
)
def test_a_steep_start_does_not_make_a_poor_point_look_optimal(model, options, solves):
    x, info = model.solve(**options)
    if solves:
        model.assert_solved(x, info)
    elif info["status"] in (0, 1):
        residuals = model.kkt_residuals(x, info)
        assert all(value <= 1e-6 for value in residuals.values()), (info["status_msg"], residuals)


def kept_fixed(value):
    """(a - 1)² + b², with a + b = 1 once p = x[2] is fixed at `value`."""
    row = (1 + 1e-12 * value, lambda x: x[0] + x[1] + 1e-12 * x[2], 1 + 1e-12 * value)
    return Model(
        lambda x: (x[0] - 1) ** 2 + x[1] ** 2,
        [0, 0, value],
        [row],
        lb=[-INF, -INF, value],
        ub=[INF, INF, value],
    )


def two_fixed(value):
    """(a - 2)² with a = 1 twice: more equalities than free variables, unless q and p stay."""
    rows = [
        (1 + 1e-12 * value, lambda x: x[0] + 1e-12 * x[2], 1 + 1e-12 * value),
        (0, lambda x: x[0] - x[1], 0),
    ]
    return Model(
        lambda x: (x[0] - 2) ** 2, [0, 1, value], rows, lb=[-INF, 1, value], ub=[INF, 1, value]
    )


RELAX = {"fixed_variable_treatment": "relax_bounds"}


@pytest.mark.parametrize(
    "make, value, options",
    [
        (kept_fixed, 3.0, {**RELAX, "bound_relax_factor": 0.0}),
        (kept_fixed, 5e12, RELAX),  # The relaxation, 1e-4, is lost in rounding.
        (kept_fixed, -1e15, {**RELAX, "bound_relax_factor": 0.0}),
        (two_fixed, 3.0, {"bound_relax_factor": 0.0}),
        (two_fixed, 5e12, {}),
    ],
)
def test_a_fixed_variable_kept_among_the_variables_has_room(make, value, options):
    x, info = make(value).solve(**options)
    assert info["status_msg"] == "Solve_Succeeded"
    assert x[0] == pytest.approx(1, abs=1e-6)
    room = max(min(1e-8 * max(abs(value), 1), 1e-4), np.spacing(value))
    assert abs(x[2] - value) <= room


@pytest.mark.parametrize(
    "options, option",
    [
        ({}, "hessian_approximation"),
        ({"l1_exact_penalty_barrier": True}, "hessian_approximation"),
        ({"algorithm": "active-set-sqp"}, "hessian_approximation"),
        ({"algorithm": "active-set-sqp", "sqp_hessian": "exact"}, "sqp_hessian"),
    ],
)
def test_an_exact_hessian_that_the_problem_lacks_is_refused_at_once(options, option, capfd):
    model = hs71()
    calls = []
    for name in ("objective", "gradient"):
        function = getattr(model, name)
        setattr(model, name, lambda x, f=function, name=name: calls.append(name) or f(x))
    if option == "hessian_approximation":
        options = {**options, option: "exact"}
    x, info = model.solve(hessian=False, **options)
    assert (info["status_msg"], info["iter_count"], calls) == ("Invalid_Option", 0, [])
    assert x.tolist() == [0] * model.n
    assert f'{option} is "exact", but the problem gives no Hessian, which takes both' in capfd.readouterr().err


@pytest.mark.parametrize(
    "option", ["l1_exact_penalty_barrier", "l1_fallback_on_restoration_failure"]
)
def test_the_l1_route_solves_more_equalities_than_variables(option):
    model = overdetermined()
    x, info = model.solve(**{option: True})
    model.assert_solved(x, info)
    assert x == pytest.approx([1, 2])


def test_slacks_that_do_not_vanish_mean_infeasible():
    _, info = overdetermined(last=4).solve(l1_exact_penalty_barrier=True)
    assert info["status_msg"] == "Infeasible_Problem_Detected"


def test_slacks_that_only_the_barrier_holds_up_do_not_mean_infeasible():
    rows = [(1, lambda x, i=i: x[i] + x[i + 1], 1) for i in range(12)]
    model = Model(lambda x: x @ x, np.full(13, 3), rows)
    model.assert_solved(*model.solve(l1_exact_penalty_barrier=True, tol=1e-4))


@pytest.mark.parametrize(
    "model, options", [(hs71(), {"max_iter": 3}), (overdetermined(last=4), {})]
)
def test_a_failed_retry_leaves_the_first_attempt(model, options):
    x, info = model.solve(**options)
    x_retried, info_retried = model.solve(l1_fallback_on_restoration_failure=True, **options)
    assert info["status"] < 0
    np.testing.assert_equal((x_retried, info_retried), (x, info))


def test_listings_and_the_timing_report(capfd):
    hs71().solve(
        print_user_options=True, print_options_documentation=True, print_timing_statistics=True
    )
    out = capfd.readouterr().out
    titles = ["\nList of user-set options:\n\n", "\n# Velkin options registry\n\n", "Timing Stat"]
    assert sorted(titles, key=out.index) == titles
    assert "inf_pr   inf_du" not in out


def test_no_hessian_structure_is_made_up_for_a_large_problem():
    class Bowl:
        def objective(self, x):
            return (x - 1) @ (x - 1)

        def gradient(self, x):
            return 2 * (x - 1)

    problem = velkin.Problem(70_000, 0, Bowl())
    problem.add_option("print_level", 0)
    x, info = problem.solve(np.zeros(70_000))
    assert info["status"] == 0 and np.allclose(x, 1)
