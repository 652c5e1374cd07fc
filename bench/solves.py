"""How fast whole solves are, as ratios measured in one run.

The references are SciPy's solvers on the same callbacks, and Velkin itself on a smaller problem or
by a longer road. Run it with `make bench`, or after `make build` with
`PYTHONPATH=build/python:tests python3 bench/solves.py`.
"""

import resource
import time
import warnings
from functools import cache, partial

from stopwatch import best_seconds  # First: it prepares the environment for NumPy.

import numpy as np
from scipy import optimize, sparse

import velkin
from support.model import INF
from support.scalable import Chain, HeatedPlate, Oscillator, Smoothing, SparseModel

CALLBACKS = "objective", "gradient", "constraints", "jacobian", "hessian"
KKT_TOLERANCE = 1e-4
GROWTH = 16
SQP_SIZES = 2_000, 4_000, 8_000
WARM_SQP_SIZES = 1_000, 2_000
SIDES = 64


class FourVariables(SparseModel):
    """Hock and Schittkowski's number 71, on plain floats so that the callbacks hide little."""

    def __init__(self):
        super().__init__([1, 5, 5, 1], 1, 5, [25, 40], [INF, 40])
        self.jacobian_places = [0] * 4 + [1] * 4, [0, 1, 2, 3] * 2
        self.hessian_places = np.tril_indices(4)

    def objective(self, x):
        p, q, r, s = x.tolist()
        return r + p * s * (p + q + r)

    def gradient(self, x):
        p, q, r, s = x.tolist()
        total = p + q + r
        return [s * (p + total), p * s, 1 + p * s, p * total]

    def constraints(self, x):
        p, q, r, s = x.tolist()
        return [p * q * r * s, p * p + q * q + r * r + s * s]

    def jacobian(self, x):
        p, q, r, s = x.tolist()
        return [q * r * s, p * r * s, p * q * s, p * q * r, p + p, q + q, r + r, s + s]

    def hessian(self, x, lagrange, w):
        (p, q, r, s), (y, z) = x.tolist(), lagrange.tolist()
        return (
            [2 * (w * s + z)]
            + [s * (w + y * r), 2 * z]
            + [s * (w + y * q), y * p * s, 2 * z]
            + [w * (2 * p + q + r) + y * q * r, p * (w + y * r), p * (w + y * q), 2 * z]
        )


class DependentRows(SparseModel):
    """min Σ (x - 1)² + x⁴ subject to A·x = b, where A has three entries in each of its first m
    rows, and each of the last k rows sums one of them and another: one of the next three, or,
    with `far`, any. With `independent`, those k rows keep the pattern and get values of their own,
    so that the KKT matrix is regular."""

    def __init__(self, n, m, k, far=False, independent=False, seed=5):
        rng = np.random.default_rng(seed)
        values = rng.uniform(0.5, 1.5, 3 * m)
        places = np.repeat(np.arange(m), 3), rng.integers(0, n, 3 * m)
        rows = sparse.csr_matrix((values, places), (m, n))
        first = rng.integers(0, m - 4, k)
        second = rng.integers(0, m, k) if far else first + rng.integers(1, 4, k)
        sums = rows[first] + rows[second]
        if independent:
            sums.data = rng.uniform(0.5, 1.5, sums.nnz)
        self.a = sparse.vstack([rows, sums]).tocoo()
        self.a.sum_duplicates()
        b = self.a @ rng.uniform(0, 2, n)
        super().__init__(np.zeros(n), cl=b, cu=b)
        self.jacobian_places = self.a.row, self.a.col
        self.hessian_places = np.arange(n), np.arange(n)

    def objective(self, x):
        return float(np.sum((x - 1) ** 2 + x**4))

    def gradient(self, x):
        return 2 * (x - 1) + 4 * x**3

    def constraints(self, x):
        return self.a @ x

    def jacobian(self, x):
        return self.a.data

    def hessian(self, x, lagrange, obj_factor):
        return obj_factor * (2 + 12 * x**2)


class Solve:
    """The best time of solving a model, set-up included. It counts only at a KKT point."""

    def __init__(self, model, repeat, **options):
        results = []
        self.seconds = best_seconds(lambda: results.append(model.solve(**options)), repeat)
        x, info = results[-1]
        model.assert_solved(x, info, KKT_TOLERANCE)
        self.iterations = info["iter_count"]
        self.unit_cost = self.seconds / (model.n * self.iterations)


def slsqp_seconds(model):
    """For a model with an inequality and then an equality."""
    rows = [
        {
            "type": kind,
            "fun": lambda x, i=i: model.constraints(x)[i] - model.cl[i],
            "jac": lambda x, i=i: model.jacobian(x)[i * model.n : (i + 1) * model.n],
        }
        for i, kind in enumerate(["ineq", "eq"])
    ]
    bounds = list(zip(model.lb, model.ub))
    return scipy_seconds(model, 200, method="SLSQP", bounds=bounds, constraints=rows, tol=1e-8)


def trust_constr_seconds(model):
    of_objective = partial(model.hessian_matrix, lagrange=np.zeros(model.m), obj_factor=1.0)
    of_rows = partial(model.hessian_matrix, obj_factor=0.0)
    rows = optimize.NonlinearConstraint(
        model.constraints, model.cl, model.cu, model.jacobian_matrix, of_rows
    )
    bounds = optimize.Bounds(model.lb, model.ub)
    return scipy_seconds(
        model, 1, method="trust-constr", hess=of_objective, bounds=bounds, constraints=rows
    )


def scipy_seconds(model, repeat, **settings):
    minimize = partial(optimize.minimize, model.objective, model.x0, jac=model.gradient, **settings)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return best_seconds(minimize, repeat)


def speed_up(model, reference_seconds, repeat):
    seconds = Solve(model, repeat).seconds
    return seconds, reference_seconds(model) / seconds


def growth(kind, size):
    small, large = Solve(kind(size), 3), Solve(kind(GROWTH * size), 2)
    return large.seconds, large.unit_cost / small.unit_cost


def peak_gibibytes(kind, size):
    """Of this whole process, so it is measured first."""
    seconds = Solve(kind(size), 1).seconds
    return seconds, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 2**20


@cache
def sqp_seconds(n):
    """Active-set SQP with the exact Hessian on the oscillator of about n variables."""
    return Solve(Oscillator(n // 3 - 1), 1, algorithm="active-set-sqp").seconds


@cache
def sqp_warm_seconds(n):
    """From the solution of the oscillator whose first position is 2% lower: its x, multipliers
    and working set, as a caller that solves a sequence of problems passes them on."""
    x, info = Oscillator(n // 3 - 1).solve(algorithm="active-set-sqp")
    near = Oscillator(n // 3 - 1)
    near.cl, near.cu = near.cl.copy(), near.cu.copy()
    near.cl[0] = near.cu[0] = 1.02
    problem = near.problem(algorithm="active-set-sqp")
    start = x, info["mult_g"], info["mult_x_L"], info["mult_x_U"]
    results = []
    seconds = best_seconds(
        lambda: results.append(problem.solve(*start, working_set=info["working_set"])), 3
    )
    near.assert_solved(*results[-1], KKT_TOLERANCE)
    return seconds


def sqp_warm_against_cold(n):
    return sqp_warm_seconds(n), sqp_warm_seconds(n) / sqp_seconds(n)


def sqp_growth(n):
    """The time at n, and the power of n that it grows with since half that size. The working set
    changes about once for every five variables, so a cost of n log n a change makes this 2.1."""
    return sqp_seconds(n), np.log2(sqp_seconds(n) / sqp_seconds(n // 2))


def callback_share(model, repeat):
    spent = []

    def timed(callback, *arguments):
        start = time.perf_counter()
        result = callback(*arguments)
        spent.append(time.perf_counter() - start)
        return result

    def solve():
        spent.clear()
        return best_seconds(model.solve, 1), sum(spent)

    for name in set(CALLBACKS) & set(dir(model)):
        setattr(model, name, partial(timed, getattr(model, name)))
    seconds, in_callbacks = min(solve() for _ in range(repeat))
    return seconds, in_callbacks / seconds


def solved(model):
    solver = velkin.Solver(model.problem())
    model.assert_solved(*solver.solve(model.x0), KKT_TOLERANCE)
    return solver


def step_against_solve(steps):
    model = Oscillator(steps)
    seconds = best_seconds(partial(solved(model).parametric_step, [0, 1], [0.01, 0.01]), 10)
    return seconds, seconds / Solve(model, 3).seconds


def batch_against_singles(steps):
    solver = solved(Oscillator(steps))
    sides = np.random.default_rng(0).standard_normal((SIDES, solver.kkt_dim))
    seconds = best_seconds(partial(solver.kkt_solve_many, sides.ravel(), SIDES), 5)
    return seconds, seconds / best_seconds(lambda: [solver.kkt_solve(side) for side in sides], 5)


# Each heading has its cases: (name, target, a measurement that gives Velkin's time and a figure).
TABLE = {
    "Peak memory in GiB": [
        ("chain, 1,000,000 variables and rows", "<= 2.5", lambda: peak_gibibytes(Chain, 10**6)),
    ],
    "Speed-up over SLSQP, set-up included": [
        ("four variables", ">= 2", lambda: speed_up(FourVariables(), slsqp_seconds, 200)),
    ],
    "Active-set SQP, exact Hessian: the power of n in its time since n / 2": [
        (f"oscillator, {n:,}", "<= 2.1", partial(sqp_growth, n)) for n in SQP_SIZES
    ],
    "Active-set SQP, exact Hessian, from a nearby solution: its time / a cold start's": [
        (f"oscillator, {n:,}", "<= 0.1", partial(sqp_warm_against_cold, n)) for n in WARM_SQP_SIZES
    ],
    "Speed-up over trust-constr": [
        ("oscillator, 1,500", ">= 15", lambda: speed_up(Oscillator(499), trust_constr_seconds, 5)),
        ("plate, 3,200", ">= 12", lambda: speed_up(HeatedPlate(40), trust_constr_seconds, 5)),
    ],
    f"Cost per variable and iteration at {GROWTH} times the size": [
        ("chain, from 12,000", "<= 2", lambda: growth(Chain, 12_000)),
        ("oscillator, from 9,000", "<= 2", lambda: growth(Oscillator, 2_999)),
        ("dense row, no Hessian, from 8,000", "<= 2", lambda: growth(Smoothing, 8_000)),
    ],
    "Share of the time in the callbacks": [
        ("four variables", "", lambda: callback_share(FourVariables(), 200)),
        ("chain, 50,000", "", lambda: callback_share(Chain(50_000), 3)),
        ("plate, 3,200", "", lambda: callback_share(HeatedPlate(40), 5)),
    ],
    "Sensitivity of the oscillator, 20,000 variables": [
        ("parametric step / solve", "<= 0.05", lambda: step_against_solve(6_666)),
        (f"{SIDES} sides at once / singly", "<= 0.5", lambda: batch_against_singles(6_666)),
    ],
}


def main():
    row = "{:<52}{:>10}{:>10}  {}".format
    print(row("", "ms", "figure", "target"))
    for heading, cases in TABLE.items():
        print(heading)
        for name, target, measure in cases:
            seconds, figure = measure()
            print(row(f"  {name}", f"{seconds * 1e3:.2f}", f"{figure:.3g}", target), flush=True)


if __name__ == "__main__":
    main()
