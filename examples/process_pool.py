"""Many solves on a pool of processes: look for the best of several local minima.

minimise  (4 - 2.1 a² + a⁴/3) a² + a b + 4 (b² - 1) b²     (the six-hump camel)

A `Problem` cannot be pickled, so each task makes its own. The results can be.
"""

from collections import Counter
from concurrent.futures import ProcessPoolExecutor

import numpy as np
from numpy.typing import NDArray

import velkin

Vector = NDArray[np.float64]


class Camel:
    def objective(self, x: Vector) -> float:
        a, b = x
        return float((4 - 2.1 * a**2 + a**4 / 3) * a**2 + a * b + 4 * (b**2 - 1) * b**2)

    def gradient(self, x: Vector) -> list[float]:
        a, b = x
        return [8 * a - 8.4 * a**3 + 2 * a**5 + b, a - 8 * b + 16 * b**3]


def solve_from(x0: Vector) -> tuple[float, str]:
    problem = velkin.Problem(2, 0, Camel(), lb=[-3, -2], ub=[3, 2])
    problem.add_option("print_level", 0)
    _, info = problem.solve(x0)
    return info["obj_val"], info["status_msg"]


if __name__ == "__main__":
    starts = np.random.default_rng(0).uniform([-3, -2], [3, 2], size=(100, 2))
    with ProcessPoolExecutor() as pool:
        results = list(pool.map(solve_from, starts, chunksize=10))

    endings = Counter((round(value, 4), status) for value, status in results)
    for (value, status), count in sorted(endings.items()):
        print(f"f = {value:7.4f} from {count:2} starts, {status}")
