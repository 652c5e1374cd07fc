"""The headline figures, each beside its target and aim, as measured on the machine that runs it.

Every ratio is timed in one run, both sides alternating, and the median of the repeats is given: on
a busy machine that is steadier than either side's best time. Each row is one small function that
returns its figures. Run it with `make bench`, or after `make build` with
`PYTHONPATH=build/python:tests python3 bench/table.py`.
"""

import os
import platform
import resource
import statistics
import subprocess
import sys
import time

import factor  # First: it prepares the environment for NumPy.
import solves

from scipy.linalg import lapack

DENSE_ORDERS = 1000, 2000, 4000
DENSE_REPEATS = 7
GRID_REPEATS = 5
SQP_SIZES = 1000, 2000, 4000, 8000, 16000
DEPENDENT_REPEATS = 3


def alternating_ratio(ours, theirs, repeats, clock=time.perf_counter):
    """The median of theirs / ours over the repeats, each timing both, one after the other."""
    ratios = []
    for _ in range(repeats):
        start = clock()
        ours()
        middle = clock()
        theirs()
        ratios.append((clock() - middle) / (middle - start))
    return statistics.median(ratios)


def dense_front_against_dsytrf():
    figures = []
    for n in DENSE_ORDERS:
        matrix = factor.dense_indefinite(n)
        dense = matrix.toarray(order="F")
        workspace = int(lapack.dsytrf_lwork(n, lower=True)[0])
        with factor.Factorisation(matrix, threads=1) as ours:
            repeats = DENSE_REPEATS if n <= 2000 else DENSE_REPEATS // 2
            dsytrf = lambda: lapack.dsytrf(dense, lower=True, lwork=workspace)  # noqa: E731
            # Both run on this thread alone, so their processor time is taken: other work on a
            # busy machine disturbs it much less than the clock on the wall.
            ratio = alternating_ratio(ours.factor, dsytrf, repeats, time.thread_time)
            figures.append(f"{ratio:.2f}")
    return " / ".join(figures)


def eight_threads_against_one():
    figures = []
    for sides in (600, 600), (44, 44, 44):
        matrix = factor.grid(*sides)
        with factor.Factorisation(matrix, 1) as one, factor.Factorisation(matrix, 8) as eight:
            figures.append(f"{alternating_ratio(eight.factor, one.factor, GRID_REPEATS):.2f}")
    return " / ".join(figures)


def four_variables_against_slsqp():
    _, ratio = solves.speed_up(solves.FourVariables(), solves.slsqp_seconds, 200)
    return f"{ratio:.2f}"


def sqp_time_as_n_grows():
    return " / ".join(f"{solves.sqp_seconds(n):.2g}" for n in SQP_SIZES)


def dependent_rows_against_independent():
    """An iteration of the interior point when rows of the Jacobian sum others, so that the KKT
    matrix is singular, beside one where those rows have values of their own: 2,000 sums of nearby
    rows among 8,000 at 12,000 variables, and 3,000 sums of any two among 13,000 at 20,000."""
    figures = []
    for n, m, k, far in (12_000, 6_000, 2_000, False), (20_000, 10_000, 3_000, True):
        iterations = {}

        def solver(independent):
            model = solves.DependentRows(n, m, k, far, independent)

            def solve():
                x, info = model.solve()
                model.assert_solved(x, info, solves.KKT_TOLERANCE)
                iterations[independent] = info["iter_count"]

            return solve

        ratio = alternating_ratio(solver(True), solver(False), DEPENDENT_REPEATS)
        figures.append(f"{ratio * iterations[True] / iterations[False]:.2f}")
    return " / ".join(figures)


MILLION_VARIABLES = """
from support.scalable import Chain
x, info = Chain(10**6).solve()
assert info["status"] == 0, info["status_msg"]
"""


def million_variables_peak():
    """Of a fresh interpreter that imports nothing that the solve does not need."""
    subprocess.run([sys.executable, "-c", MILLION_VARIABLES], check=True)
    return f"{resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 2**20:.2f} GiB"


# (What, the measurement, target, aim). The peak comes first, while no child has run.
ROWS = [
    ("a million variables and constraints, peak memory", million_variables_peak, "1 GiB", "0.8"),
    (
        f"dense indefinite front {' / '.join(map(str, DENSE_ORDERS))} against dsytrf, one thread",
        dense_front_against_dsytrf,
        "1.0",
        "1.2",
    ),
    ("eight threads against one, 600^2 / 44^3 grid", eight_threads_against_one, "6 / 6", "7 / 7"),
    ("four variables against SLSQP, set-up included", four_variables_against_slsqp, "2", "3"),
    (
        "interior point, dependent rows against independent, per iteration, 12,000 / 20,000",
        dependent_rows_against_independent,
        "1.5",
        "1.2",
    ),
    (
        f"active-set SQP, exact sparse Hessian, seconds at n = {' / '.join(map(str, SQP_SIZES))}",
        sqp_time_as_n_grows,
        "n log n",
        "",
    ),
]


def cpu_field(name):
    """The first line of /proc/cpuinfo that begins with the name, or nothing."""
    try:
        with open("/proc/cpuinfo", encoding="ascii", errors="replace") as cpuinfo:
            lines = (line for line in cpuinfo if line.startswith(name))
            return next(lines, ":").split(":", 1)[1].strip()
    except OSError:
        return ""


def machine():
    flags = f" {cpu_field('flags')} "
    widest = "AVX-512" if " avx512f " in flags else "AVX2" if " avx2 " in flags else "no AVX2"
    model = cpu_field("model name") or platform.machine()
    load = ", ".join(f"{value:.1f}" for value in os.getloadavg())
    return f"{model}, {os.cpu_count()} CPUs, {widest}; load average {load}"


def main():
    print(machine())
    row = "{:<72}{:>18}{:>10}{:>8}".format
    print(row("", "now", "target", "aim"))
    for what, measure, target, aim in ROWS:
        print(row(what, measure(), target, aim), flush=True)


if __name__ == "__main__":
    main()
