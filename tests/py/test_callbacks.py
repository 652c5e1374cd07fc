"""How a solve treats the user's methods, and what they may do to it."""

import gc
import weakref
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest
import scipy.sparse

import velkin
from support.model import hs71, rosenbrock
from support.subprocesses import run_python

EVALUATIONS = ["objective", "gradient", "constraints", "jacobian", "hessian"]


def raising(error):
    def method(*arguments, **keywords):
        raise error

    return method


@pytest.mark.parametrize("method", EVALUATIONS)
def test_an_exception_is_logged_and_fails_the_evaluation(method, capfd):
    model = hs71()
    setattr(model, method, raising(ZeroDivisionError("at the pole")))
    assert model.solve()[1]["status"] < 0
    # Once, though the solve may try again; with the line that raised.
    line = raising.__code__.co_firstlineno + 2
    message = (
        f"ERROR velkin::py: velkin-py: {method}(): ZeroDivisionError: at the pole. "
        f'File "{__file__}", line {line}, in method: raise error\n'
    )
    assert capfd.readouterr().err == message


@pytest.mark.parametrize(
    "method, result, text",
    [
        ("gradient", np.zeros(5), "gradient() returned 5 values, expected n = 4"),
        ("gradient", [1.0] * 3, "gradient() returned 3 values, expected n = 4"),
        ("gradient", None, "gradient() returned None, expected n = 4 numbers"),
        ("gradient", 4.0, "gradient() returned a float, expected n = 4 numbers"),
        (
            "gradient",
            "four",
            "gradient() returned a str with an item that is no number (TypeError: must be real "
            "number, not str), expected n = 4 numbers",
        ),
        ("constraints", [0.0], "constraints() returned 1 values, expected m = 2"),
        (
            "jacobian",
            np.ones((2, 3)),
            "jacobian() returned 6 values, expected 8, one for each entry of jacobianstructure()",
        ),
        (
            "jacobian",
            scipy.sparse.csr_matrix(np.ones((2, 4))),
            "jacobian() returned a scipy.sparse csr_matrix, expected 8 numbers, one for each entry "
            "of jacobianstructure()",
        ),
        (
            "hessian",
            np.ones(11),
            "hessian() returned 11 values, expected 10, one for each entry of hessianstructure()",
        ),
        ("objective", "four", "objective() returned a str, expected a number"),
        ("objective", None, "objective() returned None, expected a number"),
    ],
)
def test_a_malformed_result_fails_the_evaluation_and_is_named_once(method, result, text, capfd):
    model = hs71()
    setattr(model, method, lambda *_: result)
    assert model.solve()[1]["status"] < 0
    assert capfd.readouterr().err == f"ERROR velkin::py: velkin-py: {text}\n"


@pytest.mark.parametrize(
    "reshape",
    [lambda g: g.reshape(1, -1), lambda g: np.repeat(g, 2)[::2], lambda g: g.reshape(2, 2)],
    ids=["row", "strided", "2-D"],
)
def test_a_result_of_the_right_size_in_another_shape_is_taken_flat(reshape):
    model, honest = hs71(), hs71()
    model.gradient = lambda x: reshape(honest.gradient(x))
    model.jacobian = lambda x: honest.jacobian(x).reshape(2, 4)
    assert np.array_equal(model.solve()[0], honest.solve()[0])


def positional_intermediate(alg_mod):
    return True


def test_an_intermediate_of_the_wrong_signature_stops_the_solve_and_says_why(capfd):
    model = hs71()
    model.intermediate = positional_intermediate
    assert model.solve()[1]["status_msg"] == "User_Requested_Stop"
    assert capfd.readouterr().err == (
        "ERROR velkin::py: velkin-py: intermediate(): TypeError: positional_intermediate() got an "
        "unexpected "
        "keyword argument 'iter_count'; the solve stops. It is called with the keyword arguments "
        "alg_mod, iter_count, obj_value, inf_pr, inf_du, mu, d_norm, regularization_size, "
        "alpha_du, alpha_pr and ls_trials\n"
    )


@pytest.mark.parametrize("method", [*EVALUATIONS, "intermediate"])
@pytest.mark.parametrize("error", [KeyboardInterrupt, SystemExit])
def test_an_interrupt_ends_the_solve_and_is_raised_again(method, error):
    model = hs71()
    problem = model.problem()
    solver = velkin.Solver(problem)
    model.assert_solved(*solver.solve(model.x0))
    setattr(model, method, raising(error))
    with pytest.raises(error):
        problem.solve(model.x0)
    with pytest.raises(error):
        solver.solve(model.x0)
    # The factor of the solve before would answer for the one that was interrupted.
    assert (solver.converged, solver.kkt_dim) == (False, None)
    delattr(model, method)
    model.assert_solved(*problem.solve(model.x0))


@pytest.mark.parametrize(
    "intermediate, stops",
    [
        (lambda **_: False, True),
        (lambda **_: np.False_, True),
        (raising(ValueError), True),
        (lambda **_: 0, False),
        (lambda **_: None, False),
    ],
)
def test_only_false_or_an_exception_stops_the_run(intermediate, stops):
    model = hs71()
    model.intermediate = intermediate
    assert model.solve()[1]["status_msg"] == ("User_Requested_Stop" if stops else "Solve_Succeeded")


def with_class_attributes(model, **attributes):
    """The model, now of a subclass that has these attributes."""
    model.__class__ = type("Looked", (type(model),), attributes)
    return model


def stopping_getattr(self, name):
    if name == "intermediate":
        return lambda **_: False
    raise AttributeError(name)


def attribute_error(self, name):
    raise AttributeError(name)


def failing_property(error):
    def get(self):
        raise error

    return property(get)


@pytest.mark.parametrize(
    "attributes, status, iterations",
    [
        ({"intermediate": failing_property(ValueError("no progress report"))}, "Stop", 0),
        ({"intermediate": failing_property(AttributeError("none here"))}, "Succeeded", 8),
        ({"__getattr__": stopping_getattr}, "Stop", 0),
        ({"__getattr__": attribute_error}, "Succeeded", 8),
    ],
)
def test_only_an_attribute_error_in_looking_intermediate_up_means_it_is_absent(
    attributes, status, iterations
):
    _, info = with_class_attributes(hs71(), **attributes).solve()
    assert (info["status_msg"].split("_")[-1], info["iter_count"]) == (status, iterations)


def test_an_intermediate_given_during_the_solve_is_called_from_the_next_iteration_on():
    model, evaluations = hs71(), []

    def objective(x):
        evaluations.append(x)
        if len(evaluations) == 5:
            model.intermediate = lambda iter_count, **_: iter_count < 4
        return hs71().objective(x)

    model.objective = objective
    _, info = model.solve()
    assert (info["status_msg"], info["iter_count"]) == ("User_Requested_Stop", 4)


def test_intermediate_sees_every_iterate():
    model, seen = hs71(), []
    model.intermediate = lambda **progress: seen.append(progress)
    _, info = model.solve()
    assert [progress["iter_count"] for progress in seen] == list(range(info["iter_count"] + 1))
    assert " ".join(seen[0]) == (
        "alg_mod iter_count obj_value inf_pr inf_du mu d_norm regularization_size alpha_du "
        "alpha_pr ls_trials"
    )
    assert seen[-1]["obj_value"] == info["obj_val"]


def test_a_callback_may_spoil_its_argument():
    model, honest = hs71(), hs71()
    model.objective = lambda x: (honest.objective(x), x.fill(np.nan))[0]
    assert np.array_equal(model.solve()[0], honest.solve()[0])


def test_a_callback_may_use_any_problem_but_its_own():
    model, inner, outcomes = hs71(), rosenbrock(), []
    problem = model.problem()
    uses = [
        lambda: problem.n,
        lambda: problem.add_option("tol", 1.0),
        lambda: problem.solve(model.x0),
        lambda: velkin.Solver(problem).solve(model.x0),
    ]

    def intermediate(iter_count, **_):
        if iter_count == 1:
            outcomes.extend(str(pytest.raises(RuntimeError, use).value) for use in uses)
            outcomes.append(inner.solve()[1]["status"])

    model.intermediate = intermediate
    model.assert_solved(*problem.solve(model.x0))
    shared, exclusive = (
        "Already mutably borrowed: this Problem is in use by a call that has not returned, such as "
        "the solve() whose callback this is, or a call on another thread; it can be read again "
        "when that call returns. A callback that needs the Problem's data can keep its own copy",
        "Already borrowed: this Problem is in use by a call that has not returned, such as the "
        "solve() whose callback this is, or a call on another thread; a Problem serves one call at "
        "a time. For a solve inside a callback, or on another thread, use a Problem of its own",
    )
    assert outcomes == [shared, exclusive, exclusive, shared, 0]


def test_threads_solve_side_by_side():
    expected = hs71().solve()[0]
    with ThreadPoolExecutor(4) as pool:
        assert all(
            np.array_equal(x, expected) for x, _ in pool.map(lambda _: hs71().solve(), range(8))
        )


def test_a_problem_object_that_holds_its_problem_and_solver_is_collected():
    model = hs71()
    model.own_problem = model.problem()
    model.own_solver = velkin.Solver(model.own_problem)
    model.own_solver.solve(model.x0)
    alive = weakref.ref(model)
    del model
    gc.collect()
    assert alive() is None


def test_the_interpreter_exits_cleanly_while_daemon_threads_solve():
    run_python(
        """
        import threading, time
        from support.model import hs71

        def solve_for_ever():
            while True:
                hs71().solve()

        for _ in range(4):
            threading.Thread(target=solve_for_ever, daemon=True).start()
        time.sleep(0.1)
    """
    )


def test_a_daemon_thread_may_want_a_callback_after_the_interpreter_is_gone():
    run_python(
        """
        import ctypes, os, threading
        from support.model import hs71

        # The documentation overfills the pipe, which holds the solve up outside the interpreter.
        reader, writer = os.pipe()
        os.dup2(writer, 1)
        options = {"print_options_documentation": "yes"}
        threading.Thread(target=hs71().solve, kwargs=options, daemon=True).start()
        os.read(reader, 1)

        # The C library's exit handlers, last first, release it and give it time to go on.
        libc = ctypes.CDLL(None)
        for function, argument in (libc.usleep, 200_000), (libc.close, reader):
            libc.__cxa_atexit(function, ctypes.c_void_p(argument), None)
    """
    )
