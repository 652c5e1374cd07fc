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
