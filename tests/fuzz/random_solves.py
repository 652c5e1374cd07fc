"""Solves random problems with random valid options, and checks that no status lies.

    random_solves.py --seed 0 --cases 1000    the cases 0 to 999
    random_solves.py --seed 1234              that one case, aloud

The package and the folder tests/ have to be on PYTHONPATH, as `make fuzz` puts them.
Each case runs in a process of its own, so that a crash or a hang is just one more finding.
"""

import argparse
import collections
import math
import sys

import numpy as np

import velkin
from fuzz.random_model import RandomModel
from fuzz.verdicts import untruths
from support.options import registered_options
from support.subprocesses import run_forked

SECONDS_UNTIL_HUNG = 60
MOST_ITERATIONS = 200

METHODS = [
    {},
    {"mu_strategy": "adaptive"},
    {"l1_exact_penalty_barrier": "yes"},
    {"l1_fallback_on_restoration_failure": "yes"},
    {"warm_start_init_point": "yes"},
    {"algorithm": "active-set-sqp"},
    {"algorithm": "active-set-sqp", "sqp_globalization": "l1-elastic"},
]
# These change what the problem is, or only how long a case may take.
NEVER_DRAWN = {"nlp_lower_bound_inf", "nlp_upper_bound_inf", "l1_penalty_max_outer_iter"}


def sensible_value(rng, option):
    """Any text, or a number within a factor of 10 of the default."""
    if isinstance(option.default, str):
        return str(rng.choice(option.choices))
    value = type(option.default)(option.default * 10 ** rng.uniform(-1, 1))
    return value if option.lowest <= value <= option.highest else option.default


def extreme_value(rng, option):
    values = option.extremes()
    return values[rng.integers(len(values))]


def draw_options(rng, sensible):
    options = dict(METHODS[rng.integers(len(METHODS))])
    share = rng.choice([0, 0.03, 0.1, 0.3])
    for option in registered_options():
        if option.has_effect and option.name not in NEVER_DRAWN and rng.random() < share:
            options[option.name] = (sensible_value if sensible else extreme_value)(rng, option)
    for limit in ("max_iter", "sqp_max_iter"):
        options[limit] = min(options.get(limit, math.inf), MOST_ITERATIONS)
    return options


def draw_start(rng, model, options):
    """Multipliers and a working set that have nothing to do with the solution."""
    start = {}
    if rng.random() < 0.3:
        start["lagrange"] = rng.normal(size=model.m)
        start["zl"], start["zu"] = rng.exponential(size=(2, model.n))
    if options.get("algorithm") == "active-set-sqp" and rng.random() < 0.3:
        start["working_set"] = rng.integers(4, size=model.n), rng.integers(4, size=model.m)
    return start


def query_sensitivity(solver, model):
    """The answers may be refused, as at a degenerate solution, but for no other reason."""
    pins = np.flatnonzero(model.cl == model.cu)
    try:
        solver.kkt_solve_many(np.ones(2 * solver.kkt_dim), 2)
        solver.parametric_step(pins, np.ones(len(pins)))
        solver.reduced_hessian(pins)
    except RuntimeError as error:
        if " failed" not in str(error):
            raise


def raise_error(value):
    raise ValueError("on purpose")


# Ways in which a user's function fails, each in the last call of a solve: the objective and the
# constraints in the hand-back of the solution, the derivatives in that of the multipliers of the
# fixed variables.
LAST_CALL_FAILURES = [
    ("objective", lambda value: np.nan),
    ("objective", raise_error),
    ("constraints", lambda value: np.full_like(value, np.nan)),
    ("constraints", lambda value: np.append(value, 0.0)),
    ("constraints", lambda value: value * np.inf),
    ("gradient", lambda value: value * np.nan),
    ("jacobian", raise_error),
]


class FailingLastCall:
    """Makes one method of a model fail in the call of number `last`, once counted."""

    def __init__(self, model, name, failure):
        self.model, self.name, self.failure = model, name, failure
        self.calls, self.last = 0, None

    def __enter__(self):
        original = getattr(self.model, self.name)

        def spoiled(*arguments):
            self.calls += 1
            value = original(*arguments)
            return self.failure(value) if self.calls == self.last else value

        setattr(self.model, self.name, spoiled)
        return self

    def __exit__(self, *exception):
        delattr(self.model, self.name)
        self.last, self.calls = self.calls, 0


class Case:
    def __init__(self, seed):
        rng = np.random.default_rng(seed)
        self.model = RandomModel(rng)
        self.sensible = rng.random() < 0.7
        self.options = draw_options(rng, self.sensible)
        self.start = draw_start(rng, self.model, self.options)
        self.hessian = rng.random() < 0.7
        if not self.hessian and "exact" in self.options.values():
            self.sensible = False  # The Hessian then counts as zero.
        self.keeps_factor = "working_set" not in self.start and rng.random() < 0.2
        self.failure = None
        if not self.keeps_factor and rng.random() < 0.1:
            self.failure = LAST_CALL_FAILURES[rng.integers(len(LAST_CALL_FAILURES))]

    def solve(self, options):
        problem = self.model.problem(self.hessian, **options)
        solver = velkin.Solver(problem) if self.keeps_factor else problem
        x, info = solver.solve(self.model.x0, **self.start)
        if self.keeps_factor and solver.converged:
            query_sensitivity(solver, self.model)
        return x, info

    def run(self, **more_options):
        """The name of the status, and what is untrue about the result."""
        options = {**self.options, **more_options}
        if self.failure:
            with FailingLastCall(self.model, *self.failure) as failing:
                self.solve(options)  # Counts the calls.
            with failing:
                x, info = self.solve(options)
        else:
            x, info = self.solve(options)
        options = {option.name: option.default for option in registered_options()} | self.options
        return info["status_msg"], list(untruths(self.model, options, x, info, self.sensible))


def run_apart(seed):
    outcome, failure = run_forked(lambda: Case(seed).run(), SECONDS_UNTIL_HUNG)
    return ("no status", [failure]) if failure else outcome


def run_many(first_seed, count):
    statuses, findings = collections.Counter(), 0
    for seed in range(first_seed, first_seed + count):
        status, faults = run_apart(seed)
        statuses[status] += 1
        findings += bool(faults)
        if faults:
            print(f"seed {seed}: {status}: {'; '.join(faults)}", flush=True)
    print(f"{count} cases, {findings} with findings")
    print(*(f"{times:8} {status}" for status, times in statuses.most_common()), sep="\n")
    return findings


def run_aloud(seed):
    case = Case(seed)
    model = case.model
    print(f"{model.n=} {model.m=} {model.convex=} {model.feasible=} {case.hessian=}")
    print(case.options, list(case.start), flush=True)
    status, faults = case.run(print_level=5)
    print(status, *faults, sep="\n")
    return len(faults)


def main():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("--seed", type=int, default=0)
    parser.add_argument("--cases", type=int)
    arguments = parser.parse_args()
    np.seterr(all="ignore")
    registered_options()  # Read once here, and not in every case.
    if arguments.cases is None:
        return run_aloud(arguments.seed)
    return run_many(arguments.seed, arguments.cases)


if __name__ == "__main__":
    sys.exit(1 if main() else 0)
