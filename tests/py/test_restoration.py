"""The restoration phase as a user sees it: its verdicts, its rows and its traces."""

import json
import math
import re
import time

import numpy as np
import pytest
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
