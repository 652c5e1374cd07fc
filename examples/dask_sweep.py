"""Many independent solves on a cluster: a hanging chain, for 300 distances between its ends.

minimise    y1 + ... + y(K-1)               (the height of its mass)
subject to  |p(i+1) - p(i)| = 1/K           (K links, each 1/K long)
            p(0) = (0, 0),  p(K) = (span, 0)

The solves run on Dask's distributed scheduler, here on a cluster of worker processes on this
machine; a `Client` connected to a scheduler elsewhere runs them the same way. Each worker solves one
problem at a time and factors on one thread. Each task makes its own `Problem`, since a `Problem`
cannot be sent to another process; the results can be.

Usage: dask_sweep.py [WORKERS [SOLVES]]
"""

import os
import sys
from collections import Counter

import numpy as np
from distributed import Client, LocalCluster
from numpy.typing import NDArray

import velkin

Vector = NDArray[np.float64]
Indices = NDArray[np.int_]
LINKS = 20


class Chain:
    """x holds the inner points: x(1), y(1), x(2), y(2), ...; g the squared lengths of the links."""

    def __init__(self, span: float) -> None:
        self.span = span
        link = np.arange(LINKS)
        # The columns of x(i), y(i), x(i+1) and y(i+1) of each link; -1 for an end, which is fixed.
        self.columns = np.stack([2 * link - 2, 2 * link - 1, 2 * link, 2 * link + 1], axis=1)
        self.columns[0, :2] = self.columns[-1, 2:] = -1

    def points(self, x: Vector) -> Vector:
        return np.concatenate([[0.0, 0.0], x, [self.span, 0.0]]).reshape(-1, 2)

    def objective(self, x: Vector) -> float:
        return float(np.sum(x[1::2]))

    def gradient(self, x: Vector) -> Vector:
        gradient = np.zeros_like(x)
        gradient[1::2] = 1.0
        return gradient

    def constraints(self, x: Vector) -> Vector:
        lengths: Vector = np.sum(np.diff(self.points(x), axis=0) ** 2, axis=1)
        return lengths

    def jacobianstructure(self) -> tuple[Indices, Indices]:
        rows = np.repeat(np.arange(LINKS), 4).reshape(LINKS, 4)
        inner = self.columns >= 0
        return rows[inner], self.columns[inner]

    def jacobian(self, x: Vector) -> Vector:
        step = np.diff(self.points(x), axis=0)
        values = 2 * np.concatenate([-step, step], axis=1)
        inner: Vector = values[self.columns >= 0]
        return inner

    def hessianstructure(self) -> tuple[Indices, Indices]:
        coordinates = np.arange(2 * LINKS - 2)
        return np.r_[coordinates, coordinates[2:]], np.r_[coordinates, coordinates[:-2]]

    def hessian(self, x: Vector, lagrange: Vector, obj_factor: float) -> Vector:
        # f is linear, and each link adds 2 λ [[I, -I], [-I, I]] at the points of its ends.
        point = np.repeat(np.arange(1, LINKS), 2)
        diagonal = 2 * (lagrange[point - 1] + lagrange[point])
        return np.concatenate([diagonal, -2 * lagrange[point[:-2]]])


def solve(span: float) -> tuple[str, Vector]:
    """The status and the solution for one distance between the ends."""
    sag = np.sin(np.linspace(0, np.pi, LINKS + 1)[1:-1])
    x0 = np.stack([np.linspace(0, span, LINKS + 1)[1:-1], -0.5 * sag], axis=1).ravel()
    length = np.full(LINKS, 1 / LINKS**2)
    problem = velkin.Problem(2 * LINKS - 2, LINKS, Chain(span), cl=length, cu=length)
    problem.add_option("print_level", 0)
    x, info = problem.solve(x0)
    return info["status_msg"], x


def sweep(client: Client, spans: list[float]) -> list[tuple[str, Vector]]:
    """The results of `solve` for each span, in their order."""
    results: list[tuple[str, Vector]] = client.gather(client.map(solve, spans))
    return results


def local_cluster(workers: int) -> LocalCluster:
    """Worker processes on this machine, each with one thread for its tasks and one for tivak."""
    return LocalCluster(
        n_workers=workers,
        threads_per_worker=1,
        processes=True,
        env={"TIVAK_NUM_THREADS": "1"},
        dashboard_address=None,
    )


if __name__ == "__main__":
    workers = int(sys.argv[1]) if len(sys.argv) > 1 else min(os.cpu_count() or 1, 8)
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    spans = [float(span) for span in np.linspace(0.05, 0.95, count)]
    with local_cluster(workers) as cluster, Client(cluster) as client:
        results = sweep(client, spans)

    print(f"{count} solves on {workers} workers")
    for span, (status, x) in list(zip(spans, results))[:: max(count // 6, 1)]:
        print(f"span {span:.3f}: lowest point {x[1::2].min():7.4f}  {status}")
    for status, times in Counter(status for status, _ in results).items():
        print(f"{status}: {times}")
