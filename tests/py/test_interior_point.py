"""The main loop as a user meets it: how fast it gets there, and what it says when it cannot."""

import numpy as np
import pytest
from support.model import INF, Model, hs71, rosenbrock

SOLVED = (0, 1)
INVALID_NUMBER = -13


def bowl():
    return Model(lambda x: (x - 1) @ (x - 1), [5, 5])


@pytest.mark.parametrize("make, iterations", [(hs71, 8), (rosenbrock, 21)])
def test_textbook_problems_take_few_iterations(make, iterations):
    model = make()
    x, info = model.solve()
    model.assert_solved(x, info)
    assert info["iter_count"] <= iterations


@pytest.mark.parametrize("options", [{}, {"mu_strategy": "adaptive"}, {"hessian": False}], ids=str)
@pytest.mark.parametrize("function", ["objective", "gradient", "constraints", "jacobian"])
@pytest.mark.parametrize("first_bad_iteration", [0, 3])
def test_a_function_that_turns_nan_never_ends_in_success(function, first_bad_iteration, options):
    model = hs71()
    sound = getattr(model, function)
    iterates = []
    model.intermediate = lambda **state: iterates.append(state)

    def spoilt(x):
        values = np.array(sound(x))
        if len(iterates) >= first_bad_iteration:
            values.flat[-1] = np.nan
        return values

    setattr(model, function, spoilt)
    status = model.solve(**options)[1]["status"]
    assert status == INVALID_NUMBER if first_bad_iteration == 0 else status < 0


def test_a_raising_gradient_is_not_a_zero_gradient():
    model = bowl()
    model.gradient = lambda x: 1 / 0
    info = model.solve()[1]
    assert (info["status"], info["iter_count"]) == (INVALID_NUMBER, 0)


def test_a_feasible_point_at_which_no_step_succeeds_is_not_called_acceptable():
    model = bowl()
    model.gradient = lambda x: -2 * (x - 1)
    assert model.solve(soft_resto_pderror_reduction_factor=0.0)[1]["status"] not in SOLVED


@pytest.mark.parametrize("options", [{}, {"accept_every_trial_step": "yes"}], ids=str)
def test_steps_lost_in_rounding_do_not_land_on_a_large_bound(options):
    x, info = Model(lambda x: x[0], [2e8], lb=1e8).solve(**options)
    assert x[0] == pytest.approx(1e8, abs=1e-3)
    assert info["mult_x_L"][0] == pytest.approx(1)


def test_an_unbounded_problem_diverges():
    model = Model(lambda x: -(x @ x), [1, 2], [(0, lambda x: x[0] + x[1], INF)])
    assert model.solve()[1]["status_msg"] == "Diverging_Iterates"


def test_a_problem_without_free_variables_is_judged_by_its_constraints():
    def fixed_at_two(upper):
        return Model(lambda x: x @ x, [0], [(-INF, lambda x: x[0], upper)], lb=2, ub=2)

    feasible = fixed_at_two(3)
    feasible.assert_solved(*feasible.solve())
    assert fixed_at_two(1).solve()[1]["status"] not in SOLVED


def stationarity_against_forces(model, x, info):
    """|∇f + Jᵀλ − z| relative to max(1, |∇f|, |Jᵀλ|), from the model's formulas."""
    gradient, _, jacobian = model.first_order(x)
    rows = jacobian.T @ info["mult_g"]
    residual = gradient + rows + info["mult_x_U"] - info["mult_x_L"]
    return abs(residual).max() / max(1.0, abs(gradient).max(), abs(rows).max())


def steep_beside_tiny_rows():
    """A sixth power and exponentials, scaled by 50, beside a linear row scaled by 1e-5 and an
    exponential row scaled by 1e-8, whose multipliers are then 1e8 times those of its gradient."""
    t = [1.2037563230577302, -1.0069861624757297, -0.6786146974817242, 0.3265833489938692]
    w = [0.680713068679653, 1.0887923364103695, 2.5666357817863066, 2.8911675717007927]
    b = [0.8494394891565813, 0.7454343814952766, -0.388567840864408, 1.279234561291434]
    u, d, k, v = [-0.97, 0.77, -1.65, 0.34], 0.9830919123099378, 0.39874900318640016, 9.18209e-9
    powers = [6, 2, 2, 4]

    def objective(x):
        terms = [w[i] * (x[i] - t[i]) ** powers[i] + 0.1 * np.exp(b[i] * x[i]) for i in range(4)]
        return 49.76590232668761 * sum(terms[1:], terms[0])

    rows = [
        (-INF, lambda x: 1.0858682488390643e-05 * (sum(u[i] * x[i] for i in range(4)) - d), -4e-6),
        (v, lambda x: 1e-8 * (np.exp(x[0]) - x[1] - k), v),
    ]
    x0 = [-0.7662427146888965, 0.04655067683433749, 0.01613161943236646, -1.630791811093353]
    return Model(objective, x0, rows, lb=[-INF, -1.149, -INF, -2.711], ub=[INF, 0.486, INF, INF])


@pytest.mark.parametrize(
    "options",
    [
        {"nlp_scaling_method": "none", "mu_strategy": "adaptive"},
        {"nlp_scaling_method": "gradient-based"},
        {"nlp_scaling_method": "none", "hessian": False},
    ],
    ids=str,
)
def test_the_multipliers_of_a_row_scaled_far_down_excuse_no_stationarity(options):
    model = steep_beside_tiny_rows()
    x, info = model.solve(max_iter=1000, **options)
    assert info["status"] in SOLVED, info["status_msg"]
    assert stationarity_against_forces(model, x, info) <= 1e-6


@pytest.mark.parametrize("factor", [1e-4, 1e-8])
def test_an_objective_that_the_user_scales_down_is_solved_in_the_users_units(factor):
    model = Model(lambda x: (x[0] - 1) ** 4 + (x[1] + 2) ** 4, [30, 40])
    problem = model.problem(nlp_scaling_method="user-scaling")
    problem.set_problem_scaling(factor)
    x, info = problem.solve(model.x0)
    assert info["status"] in SOLVED, info["status_msg"]
    assert abs(model.first_order(x)[0]).max() <= 1e-6
