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
