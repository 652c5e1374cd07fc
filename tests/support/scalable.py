"""Sparse problems of any size, with vectorised callbacks."""

import numpy as np
from scipy import sparse

from support.model import INF, BaseModel


class SparseModel(BaseModel):
    """A subclass sets `jacobian_places` and, if it has a Hessian, `hessian_places`."""

    def jacobianstructure(self):
        return self.jacobian_places

    def hessianstructure(self):
        return self.hessian_places

    def jacobian_matrix(self, x):
        return sparse.csr_matrix((self.jacobian(x), self.jacobian_places), (self.m, self.n))

    def hessian_matrix(self, x, lagrange, obj_factor):
        entries = self.hessian(x, lagrange, obj_factor)
        lower = sparse.csr_matrix((entries, self.hessian_places), (self.n, self.n))
        return lower + sparse.tril(lower, -1).T

    def first_order(self, x):
        return self.gradient(x), self.constraints(x), self.jacobian_matrix(x)


class Chain(SparseModel):
    """A chained Rosenbrock function under n - 2 equalities, each of three neighbours."""

    def __init__(self, n):
        super().__init__(np.resize([-1.2, 1.0], n), cl=np.zeros(n - 2), cu=np.zeros(n - 2))
        i = np.arange(n)
        self.jacobian_places = np.tile(i[:-2], 3), np.r_[i[:-2], i[1:-1], i[2:]]
        self.hessian_places = np.r_[i, i[1:]], np.r_[i, i[:-1]]

    def objective(self, x):
        return np.sum(100 * (x[:-1] ** 2 - x[1:]) ** 2 + (x[:-1] - 1) ** 2)

    def gradient(self, x):
        gap = 200 * (x[:-1] ** 2 - x[1:])
        return np.append(2 * (x[:-1] * (gap + 1) - 1), 0) - np.append(0, gap)

    def constraints(self, x):
        left, mid, right = x[:-2], x[1:-1], x[2:]
        wave = np.diff(np.sin(x[1:]) ** 2)
        return mid * (3 * mid**2 + 4) + 2 * right - wave - left * np.exp(left - mid) - 8

    def jacobian(self, x):
        left, mid = x[:-2], x[1:-1]
        growth, wave = np.exp(left - mid), np.sin(2 * x[1:])
        by_mid = 9 * mid**2 + 4 + wave[:-1] + left * growth
        return np.concatenate([-(left + 1) * growth, by_mid, 2 - wave[1:]])

    def hessian(self, x, lagrange, obj_factor):
        left, mid = x[:-2], x[1:-1]
        growth, wave = lagrange * np.exp(left - mid), 2 * np.cos(2 * x[1:])
        entries = np.zeros(2 * self.n - 1)
        diagonal, below = entries[: self.n], entries[self.n :]
        diagonal[:-1] = obj_factor * (1200 * x[:-1] ** 2 - 400 * x[1:] + 2)
        diagonal[1:] += obj_factor * 200
        below[:] = obj_factor * -400 * x[:-1]
        diagonal[:-2] -= (left + 2) * growth
        diagonal[1:-1] += lagrange * (18 * mid + wave[:-1]) - left * growth
        diagonal[2:] -= lagrange * wave[1:]
        below[:-1] += (left + 1) * growth
        return entries


class Oscillator(SparseModel):
    """Steer a Van der Pol oscillator to rest in Euler steps.

    x holds (position, velocity, force) for each time in turn. Rows 0 and 1 set the first state.
    """

    def __init__(self, steps):
        self.h = 10 / steps
        lb, ub = np.tile([[-INF, -0.25, -1], [INF, INF, 1]], steps + 1)
        sides = np.append([1.0, 0.0], np.zeros(2 * steps))
        super().__init__(np.zeros(len(lb)), lb, ub, sides, sides)
        p, v, u = self.before_each_step(np.arange(self.n))
        moves, speeds = np.arange(2, self.m).reshape(2, steps)
        self.jacobian_places = (
            np.r_[0, 1, np.tile(moves, 3), np.tile(speeds, 4)],
            np.r_[0, 1, p + 3, p, v, v + 3, p, v, u],
        )
        self.hessian_places = np.r_[: self.n, p, v], np.r_[: self.n, p, p]

    @staticmethod
    def before_each_step(x):
        return x[:-3].reshape(-1, 3).T

    def objective(self, x):
        return np.sum(x * x)

    def gradient(self, x):
        return 2 * x

    def constraints(self, x):
        p, v, u = self.before_each_step(x)
        moves = x[3::3] - p - self.h * v
        speeds = x[4::3] - v - self.h * ((1 - p * p) * v - p + u)
        return np.concatenate([x[:2], moves, speeds])

    def jacobian(self, x):
        p, v, _ = self.before_each_step(x)
        h, one = self.h, np.ones(len(p))
        speeds = one, h * (2 * p * v + 1), h * (p * p - 1) - 1, -h * one
        return np.concatenate([[1, 1], one, -one, -h * one, *speeds])

    def hessian(self, x, lagrange, obj_factor):
        p, v, _ = self.before_each_step(x)
        weight = 2 * self.h * lagrange[-len(p) :]
        return np.concatenate([np.full(self.n, 2 * obj_factor), weight * v, weight * p])


class HeatedPlate(SparseModel):
    """Track a temperature y under -Δy + y³ = u on a square. x holds y and then u, both bounded."""

    HEATING_COST = 1e-3

    def __init__(self, side):
        points = side * side
        x0, lb, ub = np.repeat([[0, 3], [-INF, 1.5], [0.185, 4.5]], points, axis=1)
        super().__init__(x0, lb, ub, np.zeros(points), np.zeros(points))
        t, h = np.linspace(0, 1, side + 2, retstep=True)
        arch = (t * (t - 1))[1:-1]
        self.goal = np.append(1 + 2 * np.add.outer(arch, arch), np.zeros(points))
        self.weights = np.repeat([1, self.HEATING_COST], points)
        self.area = h * h

        path = sparse.diags([-1.0, 2.0, -1.0], [-1, 0, 1], (side, side))
        heaters = -self.area * sparse.identity(points)
        self.linear = sparse.hstack([sparse.kronsum(path, path), heaters], format="coo")
        self.jacobian_places = np.r_[self.linear.row, :points], np.r_[self.linear.col, :points]
        self.hessian_places = np.arange(self.n), np.arange(self.n)

    def objective(self, x):
        return np.sum(self.weights * (x - self.goal) ** 2) / 2

    def gradient(self, x):
        return self.weights * (x - self.goal)

    def constraints(self, x):
        y = x[: self.m]
        return self.linear @ x + self.area * y * y * y

    def jacobian(self, x):
        return np.append(self.linear.data, 3 * self.area * x[: self.m] ** 2)

    def hessian(self, x, lagrange, obj_factor):
        diagonal = obj_factor * self.weights
        diagonal[: self.m] += 6 * self.area * lagrange * x[: self.m]
        return diagonal


class Smoothing(SparseModel):
    """Smooth a noisy signal within [0, 1] at a given mean. It has one dense row and no Hessian."""

    def __init__(self, n):
        super().__init__(np.full(n, 0.5), 0, 1, [0.4 * n], [0.4 * n])
        self.signal = np.random.default_rng(0).normal(0.5 + np.sin(np.arange(n) / 50), 0.3)
        self.jacobian_places = np.zeros(n, dtype=int), np.arange(n)

    def objective(self, x):
        return np.sum(np.sqrt(1 + (x - self.signal) ** 2)) + np.sum(np.diff(x) ** 2) / 2

    def gradient(self, x):
        miss = x - self.signal
        return miss / np.sqrt(1 + miss**2) - np.diff(np.diff(x), prepend=0, append=0)

    def constraints(self, x):
        return x.sum(keepdims=True)

    def jacobian(self, x):
        return np.ones(self.n)


class ChainedHS46(SparseModel):
    """Hock and Schittkowski's problem 46, chained over `blocks` blocks of five variables that
    overlap in two: n = 3·blocks + 2 variables, 2·blocks equalities. Its minimum is 0 at x = 1.
    """

    # Where the entries of a block lie in it: those of the Jacobian's two rows, and those of the
    # lower triangle of the Hessian in the order of `hessian`.
    JACOBIAN_COLUMNS = [0, 3, 4, 1, 2, 3]
    HESSIAN_PLACES = [(0, 0), (1, 1), (1, 0), (2, 2), (3, 3), (4, 4), (3, 0), (4, 3), (3, 2)]

    def __init__(self, blocks, x0=None):
        n, m = 3 * blocks + 2, 2 * blocks
        x0 = np.resize([2.0, 1.5, 0.5], n) if x0 is None else x0
        super().__init__(x0, cl=np.zeros(m), cu=np.zeros(m))
        self.first = j = 3 * np.arange(blocks)[:, None]
        self.jacobian_places = np.repeat(np.arange(m), 3), (j + self.JACOBIAN_COLUMNS).ravel()
        rows, columns = np.transpose(self.HESSIAN_PLACES)
        self.hessian_places = (j + rows).ravel(), (j + columns).ravel()

    def parts(self, x):
        j = self.first[:, 0]
        return x[j], x[j + 1], x[j + 2], x[j + 3], x[j + 4]

    def objective(self, x):
        a, b, c, d, e = self.parts(x)
        return np.sum((a - b) ** 2 + (c - 1) ** 2 + (d - 1) ** 4 + (e - 1) ** 6)

    def gradient(self, x):
        a, b, c, d, e = self.parts(x)
        gradient = np.zeros(self.n)
        parts = [2 * (a - b), -2 * (a - b), 2 * (c - 1), 4 * (d - 1) ** 3, 6 * (e - 1) ** 5]
        for offset, part in enumerate(parts):
            np.add.at(gradient, self.first[:, 0] + offset, part)
        return gradient

    def constraints(self, x):
        a, b, c, d, e = self.parts(x)
        return np.stack([a * a * d + np.sin(d - e) - 1, b + c**4 * d * d - 2], axis=1).ravel()

    def jacobian(self, x):
        a, b, c, d, e = self.parts(x)
        wave = np.cos(d - e)
        by_row = [2 * a * d, a * a + wave, -wave, np.ones_like(b), 4 * c**3 * d * d, 2 * c**4 * d]
        return np.stack(by_row, axis=1).ravel()

    def hessian(self, x, lagrange, obj_factor):
        a, b, c, d, e = self.parts(x)
        first, second = lagrange[0::2], lagrange[1::2]
        wave = np.sin(d - e)
        entries = [
            2 * obj_factor + 2 * first * d,
            2 * obj_factor + 0 * b,
            -2 * obj_factor + 0 * b,
            2 * obj_factor + 12 * second * c * c * d * d,
            12 * obj_factor * (d - 1) ** 2 - first * wave + 2 * second * c**4,
            30 * obj_factor * (e - 1) ** 4 - first * wave,
            2 * first * a,
            first * wave,
            8 * second * c**3 * d,
        ]
        return np.stack(entries, axis=1).ravel()
