"""What the binding accepts as arguments, and what it says about the rest."""

import itertools
import re
import types
import warnings

import numpy as np
import pytest

import velkin
from support.model import HS71_SOLUTION, hs71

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
        ((2, 0, None, [0, 0, 0]), ValueError, "lb: expected length 2, got 3"),
        ((2, 0, None, None, [0]), ValueError, "ub: expected length 2, got 1"),
        ((2, 1, None, None, None, [0, 1], [1]), ValueError, "cl: expected length 1, got 2"),
        ((2, 1, None, None, None, [0], []), ValueError, "cu: expected length 1, got 0"),
        ((2, 0, None, None, None, [0, 1, 2]), ValueError, "cl: expected length 0, got 3"),
        ((1, 0), TypeError, "problem_obj"),
    ],
)
def test_refused_constructor_arguments(arguments, kind, text):
    with raises(kind, text):
        velkin.Problem(*arguments)


def test_bounds_may_be_strided_or_of_any_shape():
    model = hs71()
    lb, ub = np.repeat(model.lb, 2)[::2], model.ub.reshape(2, 2)
    problem = velkin.Problem(model.n, model.m, model, lb, ub, model.cl, model.cu)
    problem.add_option("print_level", 0)
    assert np.array_equal(problem.solve(model.x0)[0], model.solve()[0])


def test_bounds_of_length_zero_may_be_left_out_or_empty():
    with pytest.warns(UserWarning):  # That object has no methods.
        problem = velkin.Problem(np.int8(3), 0, object(), cl=[], cu=np.zeros((0, 2)))
    assert (problem.n, problem.m, problem.has_hessian) == (3, 0, False)


EVALUATIONS = ["objective", "gradient", "constraints", "jacobian", "hessian"]


class Values:
    def objective(self, x):
        return 0.0

    def gradiant(self, x):
        return x

    def hessain(self, x, lagrange, obj_factor):
        return []


@pytest.mark.parametrize(
    "m, problem_obj, text",
    [
        (
            0,
            lambda x: x @ x,
            "problem_obj, of type function, lacks objective() and gradient(), which a solve with "
            "n = 2 and m = 0 calls",
        ),
        (
            1,
            Values(),
            "problem_obj, of type Values, lacks gradient() (it has gradiant()), constraints(), "
            "jacobian() and jacobianstructure(), which a solve with n = 2 and m = 1 calls",
        ),
    ],
)
def test_a_problem_object_without_the_methods_that_a_solve_calls_is_warned_of(m, problem_obj, text):
    with pytest.warns(UserWarning) as warnings:
        velkin.Problem(2, m, problem_obj, cl=[0] * m, cu=[0] * m)
    assert [str(warning.message) for warning in warnings] == [text]


@pytest.mark.parametrize(
    "drop, text",
    [
        (
            "hessianstructure",
            "problem_obj has hessian() but lacks hessianstructure(), so a solve uses neither and "
            "approximates the Hessian by limited-memory quasi-Newton updates",
        ),
        (
            "hessian",
            "problem_obj has hessianstructure() but lacks hessian() (it has hessain()), so a solve "
            "uses neither and approximates the Hessian by limited-memory quasi-Newton updates",
        ),
    ],
)
def test_half_a_hessian_is_warned_of(drop, text):
    model = hs71()
    names = [*EVALUATIONS, "jacobianstructure", "hessianstructure"]
    kept = {name: getattr(model, name) for name in names if name != drop}
    functions = types.SimpleNamespace(**kept, hessain=model.hessian)
    with pytest.warns(UserWarning) as warnings:
        problem = velkin.Problem(model.n, model.m, functions, model.lb, model.ub, model.cl, model.cu)
    assert [str(warning.message) for warning in warnings] == [text]
    assert not problem.has_hessian


def test_a_complete_problem_object_is_not_warned_of():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        hs71().problem()


@pytest.mark.parametrize(
    "bounds, text",
    [
        ({"lb": [1, 5, 1, 1], "ub": [5, 2, 5, 5]}, "lb[1] = 5.0 is above ub[1] = 2.0"),
        ({"cl": [25, 40], "cu": [np.inf, -1e-300]}, "cl[1] = 40.0 is above cu[1] = -1e-300"),
    ],
)
def test_crossed_bounds_are_warned_of_and_the_solve_still_refuses_them(bounds, text):
    model = hs71()
    given = {"lb": model.lb, "ub": model.ub, "cl": model.cl, "cu": model.cu, **bounds}
    with pytest.warns(UserWarning) as warnings:
        problem = velkin.Problem(model.n, model.m, model, **given)
    assert [str(w.message) for w in warnings] == [
        text + ", so a solve ends with Invalid_Problem_Definition"
    ]
    assert problem.solve(model.x0)[1]["status_msg"] == "Invalid_Problem_Definition"


@pytest.mark.parametrize(
    "convert",
    [
        tuple,
        iter,
        lambda x: x.astype(np.float32),
        lambda x: x.astype(">f8"),
        lambda x: np.repeat(x.astype(int), 2)[::2],
        lambda x: np.frombuffer(b"\0" + x.tobytes(), offset=1),
        lambda x: np.repeat(x, 2)[::2],
        lambda x: x.reshape(2, 2),
        lambda x: np.asfortranarray(x.reshape(2, 2)),
    ],
    ids=[
        "tuple",
        "iterator",
        "float32",
        "swapped",
        "strided integers",
        "misaligned",
        "strided",
        "2-D",
        "column-major",
    ],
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
        ({"x0": np.ones((1, 3))}, ValueError, "x0: expected length 4, got 3"),
        ({"x0": None}, TypeError, "x0: expected 4 numbers, a sequence or a 1-D array, got None"),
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


def test_a_structure_of_strided_or_two_dimensional_arrays_is_read_flat():
    model, honest = hs71(), hs71()
    model.jacobianstructure = lambda: np.nonzero(np.ones((2, 4)))
    model.hessianstructure = lambda: tuple(np.array(honest.hessianstructure()).reshape(2, 1, -1))
    assert np.array_equal(model.solve()[0], honest.solve()[0])


@pytest.mark.parametrize(
    "name, value, kind, text",
    [
        (
            "max_iters",
            100,
            ValueError,
            'add_option: there is no option "max_iters"; did you mean "max_iter"?',
        ),
        ("no_such_option", "yes", ValueError, 'add_option: there is no option "no_such_option"'),
        ("tol", 1, TypeError, 'add_option: option "tol" takes a float, got int 1'),
        ("max_iter", "1.0", TypeError, 'add_option: option "max_iter" takes an int, got str "1.0"'),
        ("max_iter", 2.0, TypeError, 'add_option: option "max_iter" takes an int, got float 2.0'),
        (
            "print_user_options",
            np.True_,
            TypeError,
            'add_option: option "print_user_options" takes a str ("yes" or "no") or a bool, got '
            f"{type(np.True_).__name__} True; pass bool(value)",  # bool_ before NumPy 2, then bool
        ),
        ("mu_strategy", 1, TypeError, 'add_option: option "mu_strategy" takes a str, got int 1'),
        (
            "mu_strategy",
            True,
            RuntimeError,
            'option mu_strategy=yes: not one of "monotone", "adaptive"',
        ),
        ("mu_strategy", "fast", RuntimeError, 'option mu_strategy=fast: not one of "monotone", "adaptive"'),
        ("tol", -1e-9, RuntimeError, "option tol=-0.000000001: not in (0, inf)"),
        ("max_iter", -1, RuntimeError, "option max_iter=-1: not in [0, inf)"),
        (
            "max_iter",
            2**32 + 100,
            RuntimeError,
            "option max_iter=4294967396: The value does not fit a signed 32-bit integer.",
        ),
    ],
)
def test_a_refused_option_raises_at_once_and_stores_nothing(name, value, kind, text):
    model = hs71()
    problem = model.problem()
    with pytest.raises(kind) as error:
        problem.add_option(name, value)
    assert str(error.value) == text
    assert isinstance(error.value, RuntimeError)  # What a solve raised for it before.
    model.assert_solved(*problem.solve(model.x0))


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
