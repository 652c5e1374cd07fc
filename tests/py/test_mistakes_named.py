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
