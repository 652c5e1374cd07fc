"""The interchangeable parts of the interior-point method, each chosen as a user would choose it."""

import numpy as np
import pytest
from support.model import HS71_SOLUTION, INF, Model, hs71, overdetermined, rosenbrock
from support.options import registered_options

ADAPTIVE = {"mu_strategy": "adaptive"}
MEHROTRA = {"mehrotra_algorithm": "yes"}
WARM = {"warm_start_init_point": "yes"}

ROUTES = [
    {"mu_allow_fast_monotone_decrease": "no"},
    *({**ADAPTIVE, "mu_oracle": name} for name in ["quality-function", "probing", "loqo"]),
    {**ADAPTIVE, "adaptive_mu_globalization": "kkt-error", "adaptive_mu_kkterror_red_iters": 1},
    {**ADAPTIVE, "adaptive_mu_globalization": "never-monotone-mode"},
    {**ADAPTIVE, "adaptive_mu_restore_previous_iterate": "yes"},
    {**ADAPTIVE, "quality_function_norm_type": "1-norm", "quality_function_centrality": "log"},
    {
        **ADAPTIVE,
        "quality_function_norm_type": "2-norm",
        "quality_function_balancing_term": "cubic",
    },
    {"line_search_method": "penalty"},
    {"line_search_method": "cg-penalty", **ADAPTIVE},
    {"watchdog_shortened_iter_trigger": 1},
    {"watchdog_shortened_iter_trigger": 1, "line_search_method": "penalty"},
    {"alpha_for_y": "min"},
    WARM,
    {**WARM, **ADAPTIVE},
]


def fenced_valley():
    """Rosenbrock's valley inside a disc and a box, which takes many shortened steps."""
    return Model(rosenbrock().f, [-1.2, 1], [(-INF, lambda x: x @ x, 1.5)], lb=-2, ub=2)


def random_program(seed, curvature=0.0):
    """A feasible and bounded linear or convex quadratic program."""
    rng = np.random.default_rng(seed)
    matrix, inside, cost = rng.normal(size=(5, 9)), rng.uniform(0.5, 2, 9), rng.uniform(0.1, 1, 9)
    rows = [
        (row @ inside, lambda x, row=row: x @ row, row @ inside if i < 3 else INF)
        for i, row in enumerate(matrix)
    ]
    return Model(lambda x: x @ cost + curvature * (x @ x), np.ones(9), rows, lb=0)


def watched(model, **options):
    """The result of a solve, and what the callback saw of each iterate."""
    states = []
    model.intermediate = lambda **state: states.append(state)
    return model.solve(**options), states


@pytest.mark.parametrize("options", ROUTES, ids=str)
@pytest.mark.parametrize("hessian", [True, False], ids=["exact", "limited memory"])
def test_every_route_ends_at_a_kkt_point(options, hessian):
    for model in [hs71(), fenced_valley(), random_program(0)]:
        model.assert_solved(*model.solve(hessian, **options))


@pytest.mark.parametrize("oracle", ["probing", "loqo", "quality-function"])
@pytest.mark.parametrize("curvature", [0.0, 0.5], ids=["linear", "quadratic"])
def test_mehrotra_solves_convex_programs_in_few_iterations(oracle, curvature):
    for seed in range(5):
        model = random_program(seed, curvature)
        x, info = model.solve(**MEHROTRA, mu_oracle=oracle)
        model.assert_solved(x, info)
        assert info["iter_count"] <= 25


def test_mehrotra_starts_from_a_feasible_x0():
    model = Model(lambda x: (x - 1) @ (x - 1), [1, 1], [(2, np.sum, 2)])
    assert model.solve(**MEHROTRA)[1]["iter_count"] == 0


def test_the_watchdog_takes_steps_that_the_search_would_shorten():
    def rises(trigger):
        # Far from its minimum this function is almost linear, so Newton steps overshoot.
        model = Model(lambda x: (1 + x[0] ** 2) ** 0.5, [30])
        (x, info), states = watched(model, watchdog_shortened_iter_trigger=trigger)
        model.assert_solved(x, info)
        return np.any(np.diff([state["obj_value"] for state in states]) > 0)

    assert rises(1) and not rises(0)


def test_mu_max_bounds_the_adaptive_update():
    def largest_mu(**options):
        return max(state["mu"] for state in watched(hs71(), **ADAPTIVE, **options)[1][1:])

    assert largest_mu(mu_max=1e-3) <= 1e-3 < largest_mu()


def test_a_warm_start_at_the_solution_needs_its_multipliers():
    model = hs71()
    x, cold = model.solve()
    pushes = ["bound_push", "bound_frac", "slack_bound_push", "slack_bound_frac", "mult_bound_push"]
    problem = model.problem(**WARM, mu_init=1e-9, **{f"warm_start_{name}": 1e-9 for name in pushes})

    without = problem.solve(x)[1]
    x, warm = problem.solve(x, cold["mult_g"], cold["mult_x_L"], cold["mult_x_U"])
    model.assert_solved(x, warm)
    assert x == pytest.approx(HS71_SOLUTION)
    assert warm["iter_count"] <= 2 < without["iter_count"]


def test_the_tolerance_on_the_violation_is_in_the_users_units():
    # The gradient at the start scales this row by 1e-8.
    model = Model(lambda x: 0 * x[0], [30], [(2, lambda x: np.exp(x[0]), 2)])
    x, info = model.solve()
    assert info["status"] == 0 and abs(np.exp(x[0]) - 2) <= 1e-4


def test_a_flat_constraint_is_not_taken_for_an_infeasible_one():
    model = Model(lambda x: 0 * x[0], [1e9], [(30, lambda x: np.log(x[0]), 30)])
    x, info = model.solve()
    assert info["status"] == 0 and x[0] == pytest.approx(np.exp(30))


@pytest.mark.parametrize("acceptable_iter, status", [(1, 1), (0, 0)])
def test_acceptable_iter_zero_waits_for_the_full_tolerance(acceptable_iter, status):
    model = Model(lambda x: x[0] ** 4, [1])
    assert model.solve(acceptable_iter=acceptable_iter)[1]["status"] == status


@pytest.mark.parametrize("hessian", [True, False], ids=["exact", "limited memory"])
def test_dependent_constraints_are_regularised(hessian):
    model = Model(lambda x: x @ x, [3, -1], [(1, np.sum, 1), (2, lambda x: 2 * np.sum(x), 2)])
    x, info = model.solve(hessian)
    model.assert_solved(x, info)
    assert x == pytest.approx([0.5, 0.5])


def pinned():
    """A variable between equal bounds, which only some treatments keep."""
    return Model(lambda x: (x[0] - 1) ** 2 + x[0] * x[1] + x[1] ** 2, [0, 2], lb=[-INF, 2], ub=2)


SQP = {"algorithm": "active-set-sqp"}
KKT_ERROR = {
    **ADAPTIVE,
    "adaptive_mu_globalization": "kkt-error",
    "adaptive_mu_kkterror_red_iters": 1,
}
# An option that picks a strategy, the value that picks another, what else is set, and where.
STRATEGIES = [
    ("fixed_variable_treatment", "relax_bounds", {}, pinned),
    ("adaptive_mu_globalization", "kkt-error", ADAPTIVE, fenced_valley),
    ("adaptive_mu_restore_previous_iterate", "yes", KKT_ERROR, hs71),
    ("mu_strategy", "adaptive", {}, hs71),
    ("mu_oracle", "probing", ADAPTIVE, hs71),
    ("line_search_method", "penalty", {}, fenced_valley),
    ("algorithm", "active-set-sqp", {}, hs71),
    ("sqp_globalization", "l1-elastic", SQP, fenced_valley),
    ("sqp_hessian", "damped-bfgs", SQP, hs71),
    ("linear_system_scaling", "ruiz", {"linear_scaling_on_demand": "no"}, hs71),
    ("linear_scaling_on_demand", "no", {"linear_system_scaling": "ruiz"}, hs71),
    ("nlp_scaling_method", "none", {}, rosenbrock),
    ("accept_every_trial_step", "yes", {}, fenced_valley),
    ("alpha_for_y", "min", {}, hs71),
    ("mehrotra_algorithm", "yes", {}, lambda: random_program(0)),
    ("mu_allow_fast_monotone_decrease", "no", {}, hs71),
    ("warm_start_init_point", "yes", {}, hs71),
    ("hessian_approximation", "limited-memory", {}, hs71),
    ("quality_function_norm_type", "1-norm", ADAPTIVE, hs71),
    ("quality_function_centrality", "log", ADAPTIVE, hs71),
    ("quality_function_balancing_term", "cubic", ADAPTIVE, lambda: random_program(0)),
    ("l1_exact_penalty_barrier", "yes", {}, hs71),
    ("l1_fallback_on_restoration_failure", "yes", {}, overdetermined),
]


def test_the_table_has_every_strategy():
    strategies = {
        option.name
        for option in registered_options()
        if option.has_effect and option.choices and not option.name.startswith(("print_", "tivak_"))
    }
    assert strategies == {name for name, *_ in STRATEGIES}


@pytest.mark.parametrize(
    "name, value, others, make",
    STRATEGIES,
    ids=[f"{name}={value}" for name, value, *_ in STRATEGIES],
)
def test_each_strategy_changes_the_iterates(name, value, others, make):
    def run(**options):
        (x, info), states = watched(make(), **others, **options)
        return x.tobytes(), info["iter_count"], [sorted(state.items()) for state in states]

    assert run(**{name: value}) != run()
