"""The restoration phase as a user sees it: its verdicts, its rows and its traces."""

import json
import math
import re
import time
import types

import numpy as np
import pytest
from scipy.optimize import linprog
from support.model import INF, Model, jammed
from support.scalable import ChainedHS46
from support.subprocesses import run_python


def two_discs(gap):
    """Unit discs whose rims are `gap` apart; they overlap if that is negative."""
    centres = np.array([[1 + gap / 2, 0], [-1 - gap / 2, 0]])
    return Model(np.sum, [3, -2], [(-INF, lambda x, c=c: (x - c) @ (x - c), 1) for c in centres])


def plane_and_box(gap):
    return Model(lambda x: x @ x, [2, -1, 0.5], [(3 + gap, np.sum, 3 + gap)], lb=0, ub=1)


@pytest.mark.parametrize("hessian", [True, False])
@pytest.mark.parametrize("sets", [two_discs, plane_and_box])
def test_the_status_follows_the_gap_between_two_sets(sets, hessian):
    for gap in [1, 1e-3]:
        assert sets(gap).solve(hessian)[1]["status_msg"] == "Infeasible_Problem_Detected"
    # Too narrow to call the problem infeasible, and too wide to call it solved.
    assert sets(1e-5).solve(hessian, max_iter=200)[1]["status"] < 0
    model = sets(-1e-6)
    model.assert_solved(*model.solve(hessian))


def l1_stationarity(model, x, normalised=False):
    """The least rate, over the subgradients of Σ_i |violation of row i|, at which a step within the
    bounds of x lessens that sum, relative to max(1, largest Jacobian entry): a linear program in
    the weights of the rows that are met, which may lie anywhere that their bounds allow.
    `normalised` divides each row by the largest entry of its gradient first."""
    _, g, jacobian = model.first_order(x)
    sizes = abs(jacobian).max(axis=1, initial=0) if normalised else np.ones(model.m)
    sizes = np.where(sizes > 0, sizes, 1.0)
    g, jacobian, cl, cu = g / sizes, jacobian / sizes[:, None], model.cl / sizes, model.cu / sizes
    violation = g - np.clip(g, cl, cu)
    largest = abs(violation).max()
    near = 1e-4 * largest
    violated = abs(violation) > near
    low = np.where(violated, np.sign(violation), np.where(g - cl <= near, -1.0, 0.0))
    high = np.where(violated, np.sign(violation), np.where(cu - g <= near, 1.0, 0.0))
    # Variables: the m weights and the rate t. Each entry of the subgradient counts unless a bound
    # of x stops the step that would use it.
    at_lower = np.isfinite(model.lb) & (x - model.lb <= 1e-6 * np.maximum(1, abs(model.lb)))
    at_upper = np.isfinite(model.ub) & (model.ub - x <= 1e-6 * np.maximum(1, abs(model.ub)))
    rows = np.c_[jacobian.T, -np.ones(model.n)][~at_lower]
    below = np.c_[-jacobian.T, -np.ones(model.n)][~at_upper]
    program = linprog(
        np.r_[np.zeros(model.m), 1.0],
        A_ub=np.r_[rows, below],
        b_ub=np.zeros(len(rows) + len(below)),
        bounds=[*zip(low, high), (0, None)],
    )
    return largest, program.fun / max(1.0, abs(jacobian).max())


def rows_shown(output):
    return [row for row in output.splitlines() if row[:4].strip().isdigit()]


@pytest.mark.parametrize("hessian", [True, False])
@pytest.mark.parametrize(
    "model",
    [
        two_discs(1),
        plane_and_box(1),
        Model(lambda x: x @ x, [0, 0], [(1, np.sum, 1), (2, np.sum, 2)]),
        Model(np.sum, [3, 1], [(-INF, lambda x: x @ x, 1), (4, lambda x: x[0] + x[1] ** 2, INF)]),
    ],
    ids=["two discs", "plane and box", "two planes", "disc and parabola"],
)
def test_an_infeasible_problem_is_called_so_at_the_point_that_shows_it(model, hessian, capfd):
    x, info = model.solve(hessian, print_level=5)
    assert info["status_msg"] == "Infeasible_Problem_Detected"
    violation, stationarity = l1_stationarity(model, x)
    assert violation > 1e-3 and stationarity < 1e-6
    last = rows_shown(capfd.readouterr().out)[-1]
    assert int(last[:4]) == info["iter_count"]
    assert float(last[20:28]) == pytest.approx(violation, rel=1e-2)


@pytest.mark.parametrize("hessian", [True, False])
def test_the_l1_route_calls_a_problem_infeasible_only_where_its_violation_is_stationary(hessian):
    """The first two end with a row violated at the largest penalty. Only the first is infeasible:
    in the second, the objective outweighs the penalty, and a step up would meet the row. The third
    is infeasible in its inequalities alone, which the penalty does not relax: a run finds that."""
    two_planes = Model(lambda x: x @ x, [0, 0], [(1, np.sum, 1), (2, np.sum, 2)])
    steep = Model(lambda x: 1e8 * x[0], [0.5], [(1, lambda x: x[0], 1)], lb=0)
    discs = two_discs(1)
    on_axis = (0, lambda x: x[1], 0)
    discs_and_axis = Model(discs.f, [3, -2], [*zip(discs.cl, discs.g, discs.cu), on_axis])
    for model, infeasible in [(two_planes, True), (steep, False), (discs_and_axis, True)]:
        x, info = model.solve(hessian, l1_exact_penalty_barrier=True)
        rates = [l1_stationarity(model, x, normalised) for normalised in (False, True)]
        assert min(violation for violation, _ in rates) > 1e-3
        assert (min(stationarity for _, stationarity in rates) < 1e-6) == infeasible
        if infeasible:
            assert info["status_msg"] == "Infeasible_Problem_Detected"
        else:
            assert info["status"] < 0, info["status_msg"]


def steep_case_at_its_end(seed):
    from fuzz.steep_rows import Case

    problem = Case(seed).problem
    rows = types.SimpleNamespace(
        **{name: getattr(problem, name) for name in ("n", "m", "lb", "ub", "cl", "cu")},
        first_order=lambda x: (None, problem.constraints(x), problem.jacobian_matrix(x)),
    )
    return rows, *Case(seed).solve()


def random_case_at_its_end(seed):
    from fuzz.random_solves import Case

    case = Case(seed)
    model = case.model
    model.first_order = lambda x: (None, model.constraints(x), model.slopes(x)[1:])
    return model, *case.solve(case.options)


@pytest.mark.parametrize(
    "case_at_its_end, seed",
    [
        (steep_case_at_its_end, 101786),
        (steep_case_at_its_end, 103918),
        (random_case_at_its_end, 102470),
    ],
)
def test_the_l1_route_calls_no_problem_infeasible_where_the_users_violation_still_falls(
    case_at_its_end, seed
):
    """Steep rows and huge slacks: a run of the penalised problem finds it locally infeasible in
    its unrelaxed rows, where a step would still lessen the violation of the user's rows, whose
    equalities the slacks meet. (The third is convex and feasible.)"""
    model, x, info = case_at_its_end(seed)
    assert info["status_msg"] != "Infeasible_Problem_Detected"
    for normalised in False, True:
        violation, stationarity = l1_stationarity(model, x, normalised)
        assert violation > 1e-3 and stationarity > 1e-3


def test_the_l1_route_sees_the_infeasibility_of_a_random_convex_problem():
    """The multipliers of its last run weigh the rows with the objective's pull as well, a slope
    of 1.6e-4 at the largest penalty: the judge has to find the weights that are free of it."""
    from fuzz.random_solves import Case

    case = Case(70539)
    assert case.options["l1_exact_penalty_barrier"] == "yes"
    assert case.model.convex and not case.model.feasible
    assert case.run() == ("Infeasible_Problem_Detected", [])


def test_a_row_that_the_start_meets_is_not_taken_for_infeasible():
    """Both variables are fixed, and the row is met; only the slack of the first iterate misses."""
    fixed = [0.42, -0.36]
    model = Model(lambda x: x @ x, fixed, [(-2.67, lambda x: -0.46 * x[1], 0.172)], fixed, fixed)
    x, info = model.solve(infeas_max_streak=1, constr_viol_tol=2.76e-5)
    model.assert_solved(x, info)


def test_a_feasible_problem_whose_restoration_diverges_is_not_called_infeasible():
    from fuzz.random_model import RandomModel

    model = RandomModel(np.random.default_rng(29653))
    assert model.feasible and model.convex
    assert model.solve()[1]["status_msg"] == "Solve_Succeeded"
    info = model.solve(mehrotra_algorithm="yes", mu_oracle="quality-function")[1]
    assert info["status_msg"] != "Infeasible_Problem_Detected"


def test_a_feasible_row_of_tiny_slope_whose_restoration_stalls_is_not_called_infeasible():
    """One linear equality multiplied by 1.7e-7, from a start far out: the restoration lowers the
    violation by less than 1% in 100 iterations, but a linear row that holds somewhere within the
    bounds has no other local minimiser of its violation."""
    from fuzz.steep_rows import Case

    case = Case(1834)
    problem = case.problem
    assert problem.rows == ["linear"] and problem.c[0] < 1e-6
    target = problem.cl[0] / problem.c[0] + problem.d
    feasible = linprog(np.zeros(problem.n), A_eq=[problem.u], b_eq=[target],
                       bounds=list(zip(problem.lb, problem.ub)))
    assert feasible.status == 0
    assert case.run()[1] != "Infeasible_Problem_Detected"


def test_a_restoration_stops_at_the_time_limit_of_the_solve():
    """Without the limit, the restoration would find the row against the bound infeasible."""
    since_iteration = [0]

    def slow_in_restoration(x):
        # A restoration evaluates the row many times between two calls of `intermediate`.
        since_iteration[0] += 1
        if since_iteration[0] > 4:
            time.sleep(0.3)
        return x[0] + 1

    def intermediate(**_):
        since_iteration[0] = 0
        return True

    model = Model(lambda x: x[1] ** 2, [1, 1], [(0, slow_in_restoration, 0)], lb=[0, -INF])
    model.intermediate = intermediate
    assert model.solve(max_wall_time=1.0)[1]["status_msg"] == "Maximum_WallTime_Exceeded"


def test_a_failed_restoration_keeps_the_point_and_counts_the_rows_shown(capfd):
    """The row is NaN wherever the restoration evaluates it, so that the restoration fails."""
    since_iteration = [0]

    def row_that_restoration_cannot_evaluate(x):
        since_iteration[0] += 1
        return x[0] + 1 if since_iteration[0] <= 6 else np.nan

    def intermediate(**_):
        since_iteration[0] = 0
        return True

    rows = [(0, row_that_restoration_cannot_evaluate, 0)]
    model = Model(lambda x: x[1] ** 2, [1, 1], rows, lb=[0, -INF])
    model.intermediate = intermediate
    x, info = model.solve(print_level=5)
    assert info["status_msg"] == "Restoration_Failed"
    rows = rows_shown(capfd.readouterr().out)
    entry = [row for row in rows if row[4] == " "][-1]
    assert rows[-1][4] == "r" and int(rows[-1][:4]) == info["iter_count"]
    # The point is the iterate at which the restoration began.
    assert float(entry[5:20]) == pytest.approx(x[1] ** 2, rel=1e-6)


def test_a_blown_up_watchdog_step_is_given_up_before_any_verdict():
    """From this start, the watchdog once kept a full step that took the violation from 3e2 to
    2e17, and the restoration that followed called the feasible problem infeasible."""
    model = ChainedHS46(333, np.random.default_rng(0).uniform(0, 3, 1001))
    x, info = model.solve(max_iter=300)
    assert info["status_msg"] != "Infeasible_Problem_Detected"
    if info["status"] == 0:
        model.assert_solved(x, info)


def test_rows_of_a_restoration_continue_the_table_and_show_the_users_problem(capfd):
    model = jammed()
    seen = {}
    model.intermediate = lambda **state: seen.update({state["iter_count"]: state})
    model.solve(print_level=5)
    header, *rows = capfd.readouterr().out.splitlines()
    rows = [row for row in rows if row != header]
    assert {len(row) for row in rows} == {len(header)}

    marks = "".join(row[4] for row in rows)
    assert " r" in marks and "r " in marks
    for before, row in zip(rows, rows[1:]):
        hands_over = before[4] != row[4]
        leaves = hands_over and row[4] == " "
        assert int(row[:4]) == int(before[:4]) + (0 if leaves else 1)
        assert (row[78] == "R") == hands_over
        if hands_over:  # The point stays, so its objective and its violation do.
            assert row[5:28] == before[5:28]
    assert list(seen) == [int(row[:4]) for row in rows if row[4] == " "]


def traced(switch):
    """The `name=value` pairs of each line that the switch adds, and the restoration rows."""
    run = run_python(
        "from support.model import jammed; jammed().solve(print_level=5)",
        **{"VELKIN_LOG_FORMAT": "json", "VELKIN_LOG": "velkin::restoration=debug", switch: ""},
    )
    texts = [json.loads(line)["fields"]["message"] for line in run.stderr.splitlines()]
    rows = {int(row[:4]): row for row in run.stdout.splitlines() if row[4] == "r"}
    return [dict(re.findall(r"(\S+)=(\S+)", text)) for text in texts], rows


def shows(text, value):
    return float(text) == pytest.approx(float(value), rel=1e-2)


def test_the_start_of_a_restoration_is_traced():
    lines, rows = traced("VELKIN_DBG_RESTO_INIT")
    entries = [row for row in rows.values() if row[78] == "R"]
    assert len(lines) == 12 * len(entries)
    for line, row in zip(lines[::12], entries):
        assert shows(line["resto_mu"], row[20:28]) and line["rho"] == "1.00000000000000000e3"
        assert f"{math.log10(float(line['resto_mu'])):6.1f}" == row[38:44]


def test_the_progress_of_a_restoration_is_traced():
    lines, rows = traced("VELKIN_DBG_RESTO_KAPPA")
    assert [int(line["iter"]) for line in lines] == list(rows)
    for line, row in zip(lines, rows.values()):
        assert shows(line["orig_trial_inf_pr"], row[20:28])
        assert shows(line["threshold"], 0.9 * float(line["orig_curr_inf_pr"]))


def test_the_verdict_on_a_restoration_is_traced():
    lines, rows = traced("VELKIN_DBG_RESTO_LOCINF")
    assert [int(line["iter"]) for line in lines] == [
        k for k in rows if k + 1 not in rows or rows[k + 1][78] == "R"
    ]
    for line in lines:
        assert shows(line["orig_inf_pr"], rows[int(line["iter"])][20:28])
        assert (line["status"], line["loc_inf"]) == ("Success", "false")


def test_the_reduced_systems_are_traced():
    lines, _ = traced("VELKIN_RESTO_DBG")
    assert lines and len(lines) % 4 == 0
    for sizes, sigma, rhs, reduced in zip(*[iter(lines)] * 4):
        assert [sizes[name] for name in ["n_orig", "m_eq", "m_ineq"]] == ["3", "2", "0"]
        assert [len(sigma), len(rhs), len(reduced)] == [5, 7, 7]
