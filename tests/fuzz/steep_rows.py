"""Counts the successes that are no solutions on small steep problems beside rows scaled far from 1.

    steep_rows.py --cases 1500 --seed 0     how many of the cases 0 to 1499 claim a false success
    steep_rows.py --seed 17                 that one case, aloud

Each problem minimises a·(Σ w·(x − t)^p + e·Σ exp(b·x)), with a from 1e-10 to 1e10, subject to
up to three rows (a ball, a linear row and an exponential row), each multiplied by its own factor
from 1e-8 to 1e8, often from a start far out, under every scaling method, both barrier strategies,
exact or limited-memory Hessians and sometimes the l1 route. A status of success or of an acceptable
point is judged by the KKT conditions that this script recomputes in the user's units from the
problem's formulas and the returned multipliers; no figure of the solver's own enters the judgement.

The package has to be on PYTHONPATH. Each case runs in a process of its own.
"""

import argparse
import collections
import sys
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import velkin
from support.subprocesses import run_forked

SECONDS_UNTIL_HUNG = 120
SOLVED, ACCEPTABLE, INFEASIBLE = 0, 1, 2
# What a success promises, relative to the sizes at the point; an acceptable point promises less
# on the violation and the complementarity, which its options bound by 1e-2.
STATIONARITY = 2e-4
VIOLATION = {SOLVED: 2e-4, ACCEPTABLE: 2e-2}
COMPLEMENTARITY = {SOLVED: 2e-4, ACCEPTABLE: 2e-2}
ROW_KINDS = ("ball", "linear", "exponential")


class SteepProblem:
    """The problem's functions, with their derivatives written out, and its bounds."""

    def __init__(self, rng):
        self.n = n = int(rng.integers(2, 5))
        self.a = 10.0 ** rng.choice([rng.uniform(-10, 10), rng.choice([-10, -6, 6, 10])])
        self.t = rng.uniform(-1.5, 1.5, n)
        self.w = rng.uniform(0.3, 3, n)
        self.p = rng.choice([2, 4, 6], n).astype(float)
        self.e = rng.choice([0.0, 0.1])
        self.b = rng.uniform(-2, 2, n)

        self.rows = [kind for kind in ROW_KINDS if rng.random() < 0.5] or ["linear"]
        self.m = len(self.rows)
        extremes = rng.random(self.m) < 0.5
        self.c = np.where(extremes, 10.0 ** rng.choice([-8, -4, 4, 8], self.m),
                          10.0 ** rng.uniform(-8, 8, self.m))
        self.radius = rng.uniform(1.5, 3)
        self.u = rng.uniform(-2, 2, n).round(2)
        self.d = rng.uniform(-2, 2)
        self.k = rng.uniform(0.2, 1.5)

        # Every row holds at `inside`, which lies within the bounds: the problem is feasible.
        inside = rng.uniform(-0.5, 0.5, n)
        self.x0 = inside + rng.normal(size=n) * rng.choice([1.0, 30.0, 150.0])
        self.lb = np.where(rng.random(n) < 0.3, inside - rng.exponential(1, n), -np.inf)
        self.ub = np.where(rng.random(n) < 0.3, inside + rng.exponential(1, n), np.inf)
        values = self.constraints(inside)
        equality = rng.random(self.m) < 0.5
        self.cl = np.where(equality, values, -np.inf)
        self.cu = np.where(equality, values, values + abs(values) * rng.random(self.m))

    def objective(self, x):
        return float(self.a * (np.sum(self.w * (x - self.t) ** self.p)
                               + self.e * np.sum(np.exp(self.b * x))))

    def gradient(self, x):
        p = self.p
        return self.a * (self.w * p * (x - self.t) ** (p - 1) + self.e * self.b * np.exp(self.b * x))

    def constraints(self, x):
        values = {"ball": lambda: x @ x - self.radius**2, "linear": lambda: self.u @ x - self.d,
                  "exponential": lambda: np.exp(x[0]) - x[1] - self.k}
        return self.c * np.array([values[kind]() for kind in self.rows])

    def jacobian_matrix(self, x):
        jacobian = np.zeros((self.m, self.n))
        for i, kind in enumerate(self.rows):
            if kind == "ball":
                jacobian[i] = 2 * x
            elif kind == "linear":
                jacobian[i] = self.u
            else:
                jacobian[i, 0], jacobian[i, 1] = np.exp(x[0]), -1.0
        return self.c[:, None] * jacobian

    def jacobianstructure(self):
        rows, columns = np.meshgrid(range(self.m), range(self.n), indexing="ij")
        return rows.ravel(), columns.ravel()

    def jacobian(self, x):
        return self.jacobian_matrix(x).ravel()

    def hessianstructure(self):
        return np.arange(self.n), np.arange(self.n)

    def hessian(self, x, lagrange, obj_factor):
        p = self.p
        diagonal = obj_factor * self.a * (self.w * p * (p - 1) * (x - self.t) ** (p - 2)
                                          + self.e * self.b**2 * np.exp(self.b * x))
        for multiplier, factor, kind in zip(lagrange, self.c, self.rows):
            if kind == "ball":
                diagonal = diagonal + 2 * multiplier * factor
            elif kind == "exponential":
                diagonal[0] += multiplier * factor * np.exp(x[0])
        return diagonal


class Hidden:
    """The problem without its Hessian, so that the solve approximates it."""

    def __init__(self, problem):
        for name in ("objective", "gradient", "constraints", "jacobian", "jacobianstructure"):
            setattr(self, name, getattr(problem, name))


def residuals(problem, x, info):
    """Relative violation, stationarity and complementarity, from the formulas alone."""
    g = problem.constraints(x)
    gradient = problem.gradient(x)
    row_forces = problem.jacobian_matrix(x).T @ info["mult_g"]
    bound_forces = info["mult_x_U"] - info["mult_x_L"]
    scale = max(1.0, abs(gradient).max(), abs(row_forces).max())

    values = np.r_[x, g]
    above_lower = values - np.r_[problem.lb, problem.cl]
    below_upper = np.r_[problem.ub, problem.cu] - values
    size = np.maximum(1.0, abs(values))
    forces = np.r_[bound_forces, info["mult_g"]]
    gaps = np.where(forces > 0, below_upper, above_lower) / size
    return (np.max(-np.minimum(above_lower, below_upper) / size, initial=0.0),
            abs(gradient + row_forces + bound_forces).max() / scale,
            np.max(abs(forces) * gaps.clip(0.0, 1.0)) / scale)


def draw_options(rng):
    options = {"print_level": 0, "max_iter": 1000}
    options["nlp_scaling_method"] = str(rng.choice(
        ["gradient-based", "equilibration-based", "none", "user-scaling"]))
    options["mu_strategy"] = str(rng.choice(["monotone", "adaptive"]))
    if rng.random() < 0.15:
        options["l1_exact_penalty_barrier"] = "yes"
    return options


class Case:
    def __init__(self, seed):
        rng = np.random.default_rng([seed, 29])
        self.problem = SteepProblem(rng)
        self.options = draw_options(rng)
        self.exact_hessian = rng.random() < 0.5
        self.user_factors = 10.0 ** rng.uniform(-3, 3, self.problem.m + 1)

    def solve(self):
        problem = self.problem
        functions = problem if self.exact_hessian else Hidden(problem)
        solve = velkin.Problem(problem.n, problem.m, functions, problem.lb, problem.ub,
                               problem.cl, problem.cu)
        for name, value in self.options.items():
            solve.add_option(name, value)
        if self.options["nlp_scaling_method"] == "user-scaling":
            solve.set_problem_scaling(self.user_factors[0], None, self.user_factors[1:])
        return solve.solve(problem.x0)

    def run(self):
        """The status, its name and whether it claims a solution that is none."""
        problem = self.problem
        x, info = self.solve()
        status = info["status"]
        if status not in (SOLVED, ACCEPTABLE):
            return status, info["status_msg"], None
        results = np.hstack([x, info["mult_g"], info["mult_x_L"], info["mult_x_U"]])
        if not np.isfinite(results).all():
            return status, info["status_msg"], "a result is not finite"
        violation, stationarity, complementarity = residuals(problem, x, info)
        faults = []
        if violation > VIOLATION[status]:
            faults.append(f"violation {violation:.1e}")
        if not stationarity <= STATIONARITY:
            faults.append(f"stationarity {stationarity:.1e}")
        if not complementarity <= COMPLEMENTARITY[status]:
            faults.append(f"complementarity {complementarity:.1e}")
        return status, info["status_msg"], ", ".join(faults) or None

    def describe(self):
        problem = self.problem
        return (f"n={problem.n} rows={problem.rows} factors={problem.c} a={problem.a:.1e} "
                f"x0={problem.x0} exact Hessian={self.exact_hessian} {self.options}")


def quiet_run(seed):
    np.seterr(all="ignore")
    return Case(seed).run()


def run_apart(seed):
    outcome, failure = run_forked(lambda: quiet_run(seed), SECONDS_UNTIL_HUNG,
                                  (sys.stdout, sys.stderr))
    return seed, (None, "no status", failure) if failure else outcome


def run_many(first_seed, count, jobs):
    statuses, claims, false_claims, tiny_row_claims, tiny_row_false = (
        collections.Counter(), 0, 0, 0, 0)
    with ThreadPoolExecutor(jobs) as pool:
        outcomes = pool.map(run_apart, range(first_seed, first_seed + count))
        for seed, (status, name, fault) in outcomes:
            statuses[name] += 1
            claimed = status in (SOLVED, ACCEPTABLE)
            tiny_row = Case(seed).problem.c.min() <= 1e-6
            claims += claimed
            tiny_row_claims += claimed and tiny_row
            if fault:
                print(f"seed {seed}: {name}: {fault}", flush=True)
                false_claims += claimed
                tiny_row_false += claimed and tiny_row
    print(f"{count} cases, {claims} claim a solution, {false_claims} of them falsely; "
          f"with a row scaled by 1e-6 or less: {tiny_row_claims} claims, {tiny_row_false} false")
    print(f"{statuses.get('Infeasible_Problem_Detected', 0)} call their feasible problem infeasible")
    print(*(f"{times:8} {name}" for name, times in statuses.most_common()), sep="\n")
    return false_claims


def main():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seed", type=int, default=0)
    parser.add_argument("--cases", type=int)
    parser.add_argument("--jobs", type=int, default=3)
    arguments = parser.parse_args()
    np.seterr(all="ignore")
    if arguments.cases is None:
        case = Case(arguments.seed)
        print(case.describe())
        case.options["print_level"] = 5
        print(*case.run(), sep="\n")
        return 0
    return run_many(arguments.seed, arguments.cases, arguments.jobs)


if __name__ == "__main__":
    sys.exit(1 if main() else 0)
