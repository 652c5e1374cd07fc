"""What the binding accepts as arguments, and what it says about the rest."""

import itertools
import re

import numpy as np
import pytest

import velkin
from support.model import HS71_SOLUTION, hs71

STRIDED = np.ones(8)[::2]


def raises(kind, text):
    return pytest.raises(kind, match=re.escape(text))


@pytest.mark.parametrize(
    "arguments, kind, text",
    [
        ((-1, -1, None), ValueError, "n must be non-negative"),
        ((2**31, -1, None), ValueError, "m must be non-negative"),
        ((2**31, 0, None), ValueError, "n = 2147483648 exceeds the solver's signed-32-bit"),
        ((1.0, 0, None), TypeError, "argument 'n'"),
        ((1, 2**70, None), OverflowError, "argument 'm'"),
        ((1, 1, None, None, None, [0]), ValueError, "cl and cu must be provided when m > 0"),
        ((2, 0, None, [0, 0, 0]), ValueError, "bounds: expected length 2, got 3"),
        ((1, 0), TypeError, "problem_obj"),
    ],
)
def test_refused_constructor_arguments(arguments, kind, text):
    with raises(kind, text):
        velkin.Problem(*arguments)


def test_bounds_of_length_zero_are_not_examined():
    problem = velkin.Problem(np.int8(3), 0, object(), cl="rubbish")
    assert (problem.n, problem.m, problem.has_hessian) == (3, 0, False)


@pytest.mark.parametrize(
    "convert",
    [
        tuple,
        iter,
        lambda x: x.astype(np.float32),
        lambda x: x.astype(">f8"),
        lambda x: np.repeat(x.astype(int), 2)[::2],
        lambda x: np.frombuffer(b"\0" + x.tobytes(), offset=1),
    ],
    ids=["tuple", "iterator", "float32", "swapped", "strided integers", "misaligned"],
)
def test_any_iterable_of_numbers_is_a_vector(convert):
    model = hs71()
    x, _ = model.problem().solve(convert(model.x0))
    assert np.array_equal(x, model.solve()[0])


@pytest.mark.parametrize(
    "arguments, kind, text",
    [
        ({"x0": np.ones(3)}, ValueError, "x0: expected length 4, got 3"),
        ({"x0": [1] * 5}, ValueError, "x0: expected length 4, got 5"),
        ({"x0": itertools.count()}, ValueError, "x0: expected length 4, got more than"),
        ({"x0": STRIDED}, TypeError, "The given array is not contiguous"),
        ({"x0": np.ones((2, 2))}, TypeError, ""),
        ({"x0": None}, TypeError, "not iterable"),
        ({"lagrange": [0]}, ValueError, "lagrange: expected length 2, got 1"),
        ({"zu": []}, ValueError, "zu: expected length 4, got 0"),
        ({"working_set": [[0] * 4, [0] * 2]}, ValueError, "must be a (bounds, constraints) tuple"),
        ({"working_set": ([0] * 4,)}, ValueError, "must have exactly two elements"),
        ({"working_set": ([0.5] * 4, [])}, ValueError, "(bounds): cannot extract integers: Type"),
        ({"working_set": ([0] * 4, [0])}, ValueError, "(constraints): length 1 != expected 2"),
        ({"working_set": ([0, -1, 0, 0], [0, 200])}, ValueError, "[1] = 200 outside int8 range"),
        ({"working_set": ([0, -1, 0, 0], [0, 4])}, ValueError, "bounds[1] = -1 not in 0..=3"),
    ],
)
def test_refused_solve_arguments_leave_the_problem_usable(arguments, kind, text):
    model = hs71()
    problem = model.problem()
    with raises(kind, text):
        problem.solve(**{"x0": model.x0, **arguments})
    assert problem.solve(model.x0)[0] == pytest.approx(HS71_SOLUTION)


@pytest.mark.parametrize(
    "method, structure, kind, text",
    [
        ("jacobian", np.zeros((2, 8), int), ValueError, "must be a tuple or list (rows, cols)"),
        ("jacobian", ([0],), ValueError, "structure must be a (rows, cols) pair"),
        ("jacobian", ([0], [0, 1]), ValueError, "length mismatch: 1 vs 2"),
        ("jacobian", ([0], [0.0]), ValueError, "structure cols: expected int sequence (TypeError"),
        ("jacobian", (STRIDED.view(int), [0] * 4), TypeError, "not contiguous"),
        ("jacobian", ([0, 2], [0, 0]), ValueError, "jacobianstructure: structure rows[1] = 2"),
        ("jacobian", ([0], np.array([2**32 + 1])), ValueError, "cols[0] = 4294967297"),
        ("hessian", (np.int32([-1]), [0]), ValueError, "hessianstructure: structure rows[0] = -1"),
    ],
)
def test_refused_structures(method, structure, kind, text):
    model = hs71()
    setattr(model, method + "structure", lambda: structure)
    with raises(kind, text):
        model.solve()


@pytest.mark.parametrize(
    "name, value, text",
    [
        ("no_such_option", "yes", "option no_such_option=yes: "),
        ("tol", 1, "option tol=1: "),
        ("tol", -1e-9, "option tol=-0.000000001: "),
        ("max_iter", 2.0, "option max_iter=2: "),
        ("max_iter", 2**32 + 100, "option max_iter=4294967396: "),
        ("mu_strategy", True, "option mu_strategy=yes: "),
    ],
)
def test_refused_options_raise_at_the_solve(name, value, text):
    model = hs71()
    problem = model.problem(**{name: value})
    with raises(RuntimeError, text):
        problem.solve(model.x0)


def test_the_last_value_of_an_option_wins():
    model = hs71()
    problem = model.problem(max_iter=1)
    assert problem.solve(model.x0)[1]["status_msg"] == "Maximum_Iterations_Exceeded"
    problem.addOption("MAX_ITER", np.int64(100))
    with raises(ValueError, "add_option(tol): expected str / int / float / bool, got list"):
        problem.add_option("tol", [])
    model.assert_solved(*problem.solve(model.x0))


def test_a_pending_working_set_is_used_once_and_warned_of():
    model = hs71()
    problem = model.problem()
    problem.set_working_set(([0] * 4, [0] * 2))
    with pytest.warns(UserWarning, match="the IPM path ignores working sets") as warnings:
        problem.solve(model.x0, working_set=([0] * 4, [0] * 2))
        problem.solve(model.x0)
        _, info = problem.solve(model.x0)
    assert len(warnings) == 2
    assert info["working_set"] is None and problem.get_working_set() is None


@pytest.mark.parametrize(
    "change, kind, text",
    [
        ({"x": "ab"}, ValueError, "x: cannot extract f64 sequence: TypeError: Can't extract `str`"),
        ({"z_l": [], "g_l": []}, ValueError, "z_l.len() = 0 but expected 1"),
        ({"m_eq": 2}, ValueError, "m_eq = 2 exceeds m = 1"),
        ({"m_eq": -1}, OverflowError, "argument 'm_eq'"),
    ],
)
def test_refused_classification_arguments(change, kind, text):
    vectors = dict.fromkeys("x x_l x_u g g_l g_u lambda_g z_l z_u".split(), [0.0])
    with raises(kind, text):
        velkin.classify_working_set(**{**vectors, "m_eq": 0, **change})
