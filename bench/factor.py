"""How fast tivak factors a matrix of a known pattern, as ratios measured in one run.

The references are LAPACK's dsytrf, SciPy's splu, tivak itself on one thread, and tivak on the
same matrix with its zero diagonal entries made -1e-8. Run it with
`make bench`, or after `make build` with `PYTHONPATH=build/python python3 bench/factor.py`.

`bench/factor.py large` times the three families of dependent rows at order 60,000 instead, on
one thread: the first call, which analyses the pattern, and a later one, each beside the same
matrix regularised. They are not part of `make bench`: on a 15-core EPYC they take about an hour
between them, and the factor of the random sums needs 12 GiB.
"""

import ctypes
import os
import sys
import time
from functools import partial, reduce

from stopwatch import best_seconds  # First: it prepares the environment for NumPy.

import numpy as np
from scipy import sparse
from scipy.linalg import lapack
from scipy.sparse.linalg import splu

from velkin import _velkin

THREADS = 8
MAX_BACKWARD_ERROR = 1e-12

tivak = ctypes.CDLL(_velkin.__file__)
tivak.tivak_new.restype = ctypes.c_void_p
tivak.tivak_values_ptr.restype = ctypes.POINTER(ctypes.c_double)


SINGULAR, ERROR = 1, 3


def succeed(code, allowed=(0,)):
    if code not in allowed:
        raise RuntimeError(f"tivak returned {code}")


def check_solution(handle, matrix, singular):
    """A time counts only if the factor solves the system, which may be singular. The factor of a
    matrix that tivak says is singular may also refuse to solve what it cannot solve well."""
    rhs = matrix @ np.random.default_rng(0).standard_normal(matrix.shape[0])
    x = rhs.copy()
    code = tivak.tivak_solve(handle, 1, x.ctypes)
    if singular and code == ERROR:
        return
    succeed(code)
    error = abs(matrix @ x - rhs).max() / (abs(matrix) @ abs(x)).max()
    if not error <= MAX_BACKWARD_ERROR:
        raise RuntimeError(f"the backward error is {error:.1e}")


class Factorisation:
    """A matrix loaded into tivak, whose pattern the first factorisation has analysed."""

    def __init__(self, matrix, threads=1):
        os.environ["TIVAK_NUM_THREADS"] = str(threads)
        self.matrix = matrix
        lower = sparse.tril(matrix, format="csc")
        starts, rows = lower.indptr.astype(np.intc), lower.indices.astype(np.intc)
        self.handle = ctypes.c_void_p(tivak.tivak_new())
        n, nnz = lower.shape[0], lower.nnz
        succeed(tivak.tivak_set_structure(self.handle, n, nnz, starts.ctypes, rows.ctypes))
        np.ctypeslib.as_array(tivak.tivak_values_ptr(self.handle), (nnz,))[:] = lower.data
        self.factor()

    def factor(self):
        self.code = tivak.tivak_factor(self.handle, 0, 0)
        succeed(self.code, (0, SINGULAR))

    def __enter__(self):
        return self

    def __exit__(self, *error):
        """A time counts only if the factor solves the system."""
        try:
            if error[0] is None:
                check_solution(self.handle, self.matrix, self.code == SINGULAR)
        finally:
            tivak.tivak_free(self.handle)


def tivak_seconds(matrix, threads=1):
    """The best time leaves out the first factorisation, which analyses the pattern."""
    with Factorisation(matrix, threads) as factorisation:
        return best_seconds(factorisation.factor, 6)


def dsytrf_seconds(matrix):
    dense = matrix.toarray(order="F")
    workspace = int(lapack.dsytrf_lwork(len(dense), lower=True)[0])
    return best_seconds(lambda: lapack.dsytrf(dense, lower=True, lwork=workspace), 3)


def splu_seconds(matrix):
    """With its best settings for a definite matrix. It cannot reuse an analysis."""
    settings = {"diag_pivot_thresh": 0.0, "options": {"SymmetricMode": True}}
    return best_seconds(lambda: splu(matrix, "MMD_AT_PLUS_A", **settings), 2)


def dense_indefinite(n):
    entries = np.random.default_rng(n).standard_normal((n, n))
    return sparse.csc_matrix(entries + entries.T)


def grid(*sides):
    """The Laplacian of a box of points."""
    paths = [sparse.diags([-1.0, 2.0, -1.0], [-1, 0, 1], (side, side)) for side in sides]
    return reduce(sparse.kronsum, paths).tocsc()


def control_kkt(*sides):
    """The saddle-point matrix of controlling Poisson's equation: states, controls, multipliers."""
    laplacian = grid(*sides)
    eye = sparse.identity(laplacian.shape[0])
    blocks = [[eye, None, laplacian], [None, 1e-2 * eye, -eye], [laplacian, -eye, None]]
    return sparse.bmat(blocks, format="csc")


def regularised(matrix):
    """The matrix with -1e-8 where its diagonal is zero: nothing is singular any more."""
    return matrix - sparse.diags(np.where(matrix.diagonal() == 0, 1e-8, 0.0))


def regularised_seconds(matrix):
    """What the matrix costs once nothing on its diagonal is zero, and nothing is singular."""
    return tivak_seconds(regularised(matrix))


def rank_deficient_kkt(n, m):
    """[I Jᵀ; J 0] with more rows of three random entries than variables."""
    rng = np.random.default_rng(0)
    jacobian = sparse.random(m, n, 3 / n, random_state=rng, data_rvs=rng.standard_normal)
    return sparse.bmat([[sparse.identity(n), jacobian.T], [jacobian, None]], format="csc")


def cvxqp3_kkt(n):
    """[H Aᵀ; A 0] of the convex QP CVXQP3, as an interior-point solve sees it near its end.

    Counting from 0, the objective is the sum of (i + 1)·(x_i + x_(2i+1) + x_(3i+2))²/2 and row r
    of the 3n/4 equalities is x_r + 2·x_(4r+3) + 3·x_(5r+4), with indices taken modulo n. H adds
    barrier terms between 1 and 1e12 to the Hessian's diagonal.
    """
    i = np.arange(n)
    terms = np.stack([i, (2 * i + 1) % n, (3 * i + 2) % n])
    places = np.repeat(terms, 3, axis=0).ravel(), np.tile(terms, (3, 1)).ravel()
    hessian = sparse.csr_matrix((np.tile(i + 1.0, 9), places), (n, n))
    barrier = 10.0 ** np.random.default_rng(0).uniform(0, 12, n)
    r = np.arange(3 * n // 4)
    places = np.tile(r, 3), np.concatenate([r, (4 * r + 3) % n, (5 * r + 4) % n])
    jacobian = sparse.csr_matrix((np.repeat([1.0, 2.0, 3.0], len(r)), places), (len(r), n))
    return sparse.bmat([[hessian + sparse.diags(barrier), jacobian.T], [jacobian, None]], "csc")


def dependent_rows_kkt(kind, n):
    """[I Jᵀ; J 0] of order 2n: J has n/2 rows of the identity and three random entries, and n/2
    more that repeat one of them, or sum one and one of the next three, or sum two anywhere."""
    rng = np.random.default_rng(0)
    m = n // 2
    scattered = sparse.random(m, n, 3 / n, random_state=rng, data_rvs=rng.standard_normal)
    base = (sparse.eye(m, n) + scattered).tocsr()
    first = rng.integers(0, m - 3, m)
    if kind == "duplicated":
        extra = base[first]
    elif kind == "nearby sums":
        extra = base[first] + base[first + rng.integers(1, 4, m)]
    else:
        extra = base[first] + base[rng.integers(0, m, m)]
    jacobian = sparse.vstack([base, extra])
    return sparse.bmat([[sparse.identity(n), jacobian.T], [jacobian, None]], format="csc")


REFERENCES = {
    "dsytrf": dsytrf_seconds,
    "splu": splu_seconds,
    "one thread": tivak_seconds,
    "-1e-8 diag": regularised_seconds,
}

CASES = [
    ("dense indefinite 500", lambda: dense_indefinite(500), 1, "dsytrf"),
    ("dense indefinite 2500", lambda: dense_indefinite(2500), 1, "dsytrf"),
    ("grid 400^2", lambda: grid(400, 400), 1, "splu"),
    ("grid 32^3", lambda: grid(32, 32, 32), 1, "splu"),
    ("grid 600^2", lambda: grid(600, 600), THREADS, "one thread"),
    ("grid 44^3", lambda: grid(44, 44, 44), THREADS, "one thread"),
    ("control KKT 250^2", lambda: control_kkt(250, 250), THREADS, "one thread"),
    ("rank-deficient KKT", lambda: rank_deficient_kkt(5000, 6000), 1, "-1e-8 diag"),
    *(
        (f"{kind} {2 * n:,}", partial(dependent_rows_kkt, kind, n), 1, "-1e-8 diag")
        for kind in ("duplicated", "nearby sums", "random sums")
        for n in (2000, 8000)
    ),
    ("CVXQP3 KKT 10,000", lambda: cvxqp3_kkt(10_000), 1, "-1e-8 diag"),
]


def first_and_later_seconds(matrix):
    """The first factorisation, which analyses the pattern, and the next, once each."""
    start = time.perf_counter()
    with Factorisation(matrix) as factorisation:
        first = time.perf_counter() - start
        start = time.perf_counter()
        factorisation.factor()
        return first, time.perf_counter() - start


def large():
    row = "{:<20}{:>14}{:>14}{:>14}{:>14}{:>10}{:>10}".format
    heads = "first s", "later s", "reg. first s", "reg. later s", "first", "later"
    print(row("order 60,000", *heads))
    for kind in "duplicated", "nearby sums", "random sums":
        matrix = dependent_rows_kkt(kind, 30_000)
        ours = first_and_later_seconds(matrix)
        theirs = first_and_later_seconds(regularised(matrix))
        ratios = [f"{a / b:.2f}" for a, b in zip(ours, theirs)]
        print(row(kind, *(f"{t:.1f}" for t in ours + theirs), *ratios), flush=True)


def main():
    row = "{:<24}{:>8}{:>10}  {:<12}{:>10}{:>10}".format
    print(row("matrix", "threads", "ms", "reference", "ms", "speed-up"))
    for name, make_matrix, threads, reference in CASES:
        matrix = make_matrix()
        ours, theirs = tivak_seconds(matrix, threads), REFERENCES[reference](matrix)
        times = f"{ours * 1e3:.1f}", f"{theirs * 1e3:.1f}"
        print(row(name, threads, times[0], reference, times[1], f"{theirs / ours:.2f}"), flush=True)


if __name__ == "__main__":
    large() if sys.argv[1:] == ["large"] else main()
