"""Solves in a process that gets signals, forks, or runs into its limits."""

import os

import pytest

from support.subprocesses import run_python

needs_plain_allocator = pytest.mark.skipif(
    "libasan" in os.environ.get("LD_PRELOAD", ""),
    reason="the sanitizer's holds freed memory back, never throws, and can stay locked in a child",
)


def test_ctrl_c_interrupts_a_long_qp_between_two_callbacks():
    run_python(
        """
        import signal, sys, pytest
        from support.scalable import HeatedPlate
        model, ticks = HeatedPlate(60), []
        hessian = model.hessian

        def hessian_before_the_qp(*arguments):
            model.objective = lambda x: sys.exit("the QP ran to its end")
            signal.setitimer(signal.ITIMER_REAL, 0.05, 0.05)
            return hessian(*arguments)

        def interrupt_at_the_third_tick(*_):
            ticks.append(None)
            if len(ticks) == 3:
                signal.setitimer(signal.ITIMER_REAL, 0)
                raise KeyboardInterrupt

        model.hessian = hessian_before_the_qp
        signal.signal(signal.SIGALRM, interrupt_at_the_third_tick)
        pytest.raises(KeyboardInterrupt, model.solve, algorithm="active-set-sqp")
    """
    )


def test_ctrl_c_interrupts_the_reading_of_an_endless_structure():
    run_python(
        """
        import itertools, signal, pytest
        from support.model import hs71
        model = hs71()

        def endless_structure():
            signal.setitimer(signal.ITIMER_REAL, 0.05)
            return itertools.repeat(0), range(4)

        model.jacobianstructure = endless_structure
        signal.signal(signal.SIGALRM, signal.default_int_handler)
        pytest.raises(KeyboardInterrupt, model.solve)
    """
    )


@needs_plain_allocator
def test_children_forked_before_during_and_after_parallel_solves_solve_too():
    run_python(
        """
        import multiprocessing, threading
        from support.scalable import HeatedPlate

        def solve(_=None):
            return HeatedPlate(70).solve(max_iter=2)[0].tobytes()

        def solve_on_a_pool():
            with multiprocessing.get_context("fork").Pool(2) as pool:
                return pool.map(solve, range(2))

        results = solve_on_a_pool()
        solving = threading.Thread(target=lambda: results.extend(map(solve, range(5))))
        solving.start()
        while solving.is_alive() and len(results) < 15:
            results.extend(solve_on_a_pool())
        solving.join()
        results.extend(solve_on_a_pool())
        assert len(set(results)) == 1
    """,
        OPENBLAS_NUM_THREADS="1",
    )


@needs_plain_allocator
def test_exhausted_memory_is_a_memory_error_and_leaves_the_problem_usable():
    outcomes = run_python(
        """
        import os, resource
        from support.scalable import HeatedPlate
        model = HeatedPlate(70)
        problem = model.problem(max_iter=1)
        _, ceiling = resource.getrlimit(resource.RLIMIT_AS)

        def solve_within(megabytes):
            pages = int(open("/proc/self/statm").read().split()[0])
            limit = pages * resource.getpagesize() + (megabytes << 20)
            resource.setrlimit(resource.RLIMIT_AS, (limit, ceiling))
            try:
                return problem.solve(model.x0)[1]["status_msg"]
            except MemoryError:
                return "MemoryError"
            finally:
                resource.setrlimit(resource.RLIMIT_AS, (ceiling, ceiling))

        # Each limit in a new process, in which no thread has been started yet.
        for megabytes in [*range(0, 40, 3), 60, 150]:
            if os.fork() == 0:
                print(solve_within(megabytes), flush=True)
                os._exit(problem.solve(model.x0)[1]["status"] != -1)
            assert os.wait()[1] == 0, megabytes
    """,
        OPENBLAS_NUM_THREADS="1",
    ).stdout.split()
    assert (outcomes[0], outcomes[-1]) == ("MemoryError", "Maximum_Iterations_Exceeded")


@needs_plain_allocator
def test_ten_thousand_solves_leave_memory_and_reference_counts_flat():
    run_python(
        """
        import contextlib, ctypes, gc, sys
        import numpy as np, velkin

        class Nearest:
            error, slopes = None, np.ones(2)
            def objective(self, x): return x @ x
            def constraints(self, x): return [x[0] + x[1]]
            def jacobianstructure(self): return [0, 0], [0, 1]
            def jacobian(self, x): return self.slopes
            def intermediate(self, **_): return True
            def gradient(self, x):
                if self.error: raise self.error
                return 2 * x

        functions, x0 = Nearest(), np.zeros(2)

        def problem(error=None, **options):
            functions.error = error
            result = velkin.Problem(2, 1, functions, cl=[1], cu=[1])
            for option in {"print_level": 0, **options}.items():
                result.add_option(*option)
            return result

        def query():
            solver = velkin.Solver(problem())
            solver.solve(x0)
            solver.kkt_solve_many(np.ones(solver.kkt_dim), 1), solver.block_dims
            solver.parametric_step([0], [1]), solver.reduced_hessian([0])
            solver.kkt_solve(x0)

        uses = [
            query,
            lambda: problem().solve(x0),
            lambda: problem(algorithm="active-set-sqp").solve(x0, working_set=([0, 0], [3])),
            lambda: problem(l1_exact_penalty_barrier=True, max_iter=1).solve(x0),
            lambda: problem().solve_with_sens(x0, [0], [1], rh_eigendecomp=True),
            lambda: problem(ZeroDivisionError).solve(x0),
            lambda: problem(KeyboardInterrupt).solve(x0),
            lambda: velkin.Solver(problem(KeyboardInterrupt)).solve(x0),
            lambda: problem(tol=-1.0).solve(x0),
            lambda: problem().solve(x0, working_set=([0.5], [])),
        ]

        class HeapFigures(ctypes.Structure):
            _fields_ = [("before", ctypes.c_size_t * 7), ("in_use", ctypes.c_size_t),
                        ("after", ctypes.c_size_t * 2)]

        mallinfo2 = ctypes.CDLL(None).mallinfo2
        mallinfo2.restype = HeapFigures
        watched = [functions, x0, Nearest.slopes, None, True, False, velkin.Problem, velkin.Solver,
                   np.dtype(float), ZeroDivisionError, KeyboardInterrupt, TypeError, ValueError]

        def counts_after(rounds):
            for use in uses * rounds:
                with contextlib.suppress(KeyboardInterrupt, RuntimeError, ValueError):
                    use()
            gc.collect()
            return np.array([mallinfo2().in_use // 16, sys.getallocatedblocks(),
                             *map(sys.getrefcount, watched)])

        # A leak adds 500 or more to both halves; one of the interpreter's tables may grow once.
        growth = np.diff([counts_after(50), counts_after(500), counts_after(500)], axis=0)
        assert abs(growth).min(axis=0).max() < 100, growth
    """,
        VELKIN_LOG="off",
    )
