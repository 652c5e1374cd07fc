"""What nobody should do. Each case has a process of its own, because it could crash or hang."""

import pickle

import pytest

import velkin
from support.model import hs71
from support.subprocesses import run_python


def test_subclasses_solve_and_nothing_pickles():
    class OwnProblem(velkin.Problem):
        pass

    class OwnSolver(velkin.Solver):
        pass

    model = hs71()
    problem = OwnProblem(model.n, model.m, model, model.lb, model.ub, model.cl, model.cu)
    solver = OwnSolver(problem)
    model.assert_solved(*solver.solve(model.x0))
    for instance in (problem, solver, model.problem()):
        with pytest.raises(TypeError, match="cannot pickle"):
            pickle.dumps(instance)


def test_an_instance_that_was_never_constructed_is_refused():
    run_python(
        """
        import gc, pytest, velkin
        velkin.Problem.__new__ = lambda cls: object.__new__(cls)
        try:
            hollow = velkin.Problem()
        except TypeError:
            raise SystemExit  # This interpreter does not let it come to that.
        gc.collect()
        pytest.raises(TypeError, hollow.solve, [])
        pytest.raises(TypeError, velkin.Solver, hollow)
    """
    )


def test_a_long_chain_of_problems_is_released():
    run_python(
        """
        import velkin
        chain = None
        for _ in range(200_000):
            chain = velkin.Problem(0, 0, chain)
        del chain
    """
    )


def test_an_array_that_changes_under_a_call_is_refused():
    run_python(
        """
        import numpy as np, pytest, velkin
        from support.model import hs71
        solver = velkin.Solver(hs71().problem())
        solver.solve(hs71().x0)
        rhs = np.ones(solver.kkt_dim * 10_000)

        class Count:
            def __index__(self):
                rhs.dtype = np.int8
                return 80_000

        pytest.raises(TypeError, solver.kkt_solve_many, rhs, Count())
    """
    )


def test_solves_nest_down_to_the_recursion_limit_and_run_on_a_small_stack():
    run_python(
        """
        import threading
        from support.model import hs71, rosenbrock
        statuses = []

        def nest():
            model = rosenbrock()
            model.intermediate = lambda **_: nest() and False
            statuses.append(model.solve()[1]["status"])
            return True

        nest()
        assert len(statuses) > 50

        threading.stack_size(128 * 1024)
        thread = threading.Thread(target=lambda: statuses.append(hs71().solve()[1]["status"]))
        thread.start()
        thread.join()
        assert statuses[-1] == 0
    """
    )


def test_a_solve_survives_a_standard_output_that_takes_nothing():
    run_python(
        """
        import os
        from support.model import hs71
        reader, writer = os.pipe()
        os.close(reader)
        for spoil in (lambda: os.dup2(writer, 1), lambda: os.close(1)):
            spoil()
            assert hs71().solve(print_level=5)[1]["status"] == 0
    """
    )


ALMOST_ONE = 1 - 2**-53


@pytest.mark.parametrize(
    "options",
    [
        {"algorithm": "active-set-sqp", "sqp_bt_reduction": ALMOST_ONE, "sqp_max_iter": 5},
        {
            "mu_linear_decrease_factor": ALMOST_ONE,
            "mu_superlinear_decrease_power": 1 + 2**-52,
            "max_iter": 50,
        },
        {
            "mu_strategy": "adaptive",
            "quality_function_max_section_steps": 2**31 - 1,
            "quality_function_section_sigma_tol": 0.0,
        },
    ],
    ids=["backtracking", "barrier decrease", "golden section"],
)
def test_options_that_ask_for_an_endless_search_end(options):
    run_python(
        f"""
        from support.model import Model, rosenbrock
        Model(rosenbrock().f, [-1.2, 1], lb=-10).solve(**{options})
    """
    )
