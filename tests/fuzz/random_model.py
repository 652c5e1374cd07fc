"""Random problems of which it is known whether they are convex and whether they are feasible."""

import numpy as np

from support.model import INF, BaseModel

# Functions of one argument, each with its first and second derivative.
CONVEX_SHAPES = [
    lambda t: (t * t / 2, t, np.ones_like(t)),
    lambda t: (t**4 / 4, t**3, 3 * t * t),
    lambda t: (np.exp(t),) * 3,
    lambda t: (np.hypot(1, t), t / np.hypot(1, t), np.hypot(1, t) ** -3),
]
# Steep at a far start, and nearly flat at the solution.
STEEP_SHAPES = [
    lambda t: (t**6 / 6, t**5, 5 * t**4),
    lambda t: (np.exp(t),) * 3,
]
OTHER_SHAPES = [
    lambda t: (np.sin(t), np.cos(t), -np.sin(t)),
    lambda t: (t**3 / 3, t * t, 2 * t),
    lambda t: (np.log(t + 20), 1 / (t + 20), -1 / (t + 20) ** 2),
]


def sparse_normal(rng, shape, density):
    values = rng.normal(size=shape) * (rng.random(shape) < density)
    return values.round() if rng.random() < 0.3 else values


def ranges_around(rng, values, size):
    """Free, one-sided, two-sided and fixed ranges that hold `values`, some of them at an end."""
    count = len(values)
    below, above = size * rng.exponential(size=(2, count)) * (rng.random((2, count)) < 0.9)
    kind = rng.choice(5, size=count, p=rng.dirichlet(np.ones(5)))
    absent = rng.choice([INF, 2e19])
    lower = np.choose(kind, [-absent, values - below, -absent, values - below, values])
    upper = np.choose(kind, [absent, absent, values + above, values + above, values])
    return lower, upper


class RandomModel(BaseModel):
    """Row 0 of `linear @ x + weights @ shape(ridges @ x)` is the objective, the others are g.

    Nearly every objective has a quadratic `bowl` added, which keeps a convex one bounded. A steep
    model has sixth powers and exponentials, sizes from 1e-10 to 1e10 for the objective and 1e-8
    to 1e8 for the rows, and often a start far out.
    """

    def __init__(self, rng):
        self.last_point = self.last_terms = None
        self.largest_magnitude = 0.0  # Of any iterate so far, and of its first derivatives.
        self.n = n = int(rng.integers(1, rng.choice([4, 10, 30])))
        self.m = m = int(rng.integers(0, n + 3))
        self.convex = rng.random() < 0.6
        self.feasible = m < 2 or rng.random() < 0.8

        self.steep = rng.random() < 0.2
        terms = int(rng.integers(self.steep, 2 * n + 1))
        density = rng.uniform(min(1, 1.5 / n), 1)
        shapes = CONVEX_SHAPES[: rng.integers(1, 5)] + ([] if self.convex else OTHER_SHAPES)
        shapes = STEEP_SHAPES + shapes[:1] if self.steep else shapes
        self.shapes, self.shape_of_term = shapes, rng.integers(len(shapes), size=terms)
        self.ridges = sparse_normal(rng, (terms, n), density) / np.sqrt(1 + n * density)
        self.linear = sparse_normal(rng, (m + 1, n), density)
        self.weights = sparse_normal(rng, (m + 1, terms), 0.4)
        self.weights[1:] *= rng.random((m, 1)) < rng.random()
        if self.convex:
            self.weights = abs(self.weights)
        self.bowl = 0.0 if rng.random() < 0.05 else rng.choice([0.01, 1])
        sizes = 10 ** (rng.uniform(-1, 1, m + 1) * rng.choice([0, 0, 1, 3]))
        if self.steep:
            sizes = 10 ** (rng.uniform(-1, 1, m + 1) ** 3 * np.append(10, np.full(m, 8)))
        self.linear *= sizes[:, None]
        self.weights *= sizes[:, None]
        self.bowl *= sizes[0] * (np.arange(m + 1) == 0)

        inside = rng.normal(size=n)
        self.x0 = inside + rng.normal(size=n) * rng.choice([0, 0.1, 1, 1, 10])
        if self.steep:
            self.x0 = inside + rng.normal(size=n) * rng.choice([1, 10, 30])
        self.lb, self.ub = ranges_around(rng, inside, 1.0)
        self.cl, self.cu = ranges_around(rng, self.constraints(inside), sizes[1:])
        if self.convex:
            curved = self.weights[1:].any(axis=1)
            self.cl[curved] = -INF
            self.cu[curved] += sizes[1:][curved]
        if not self.feasible:
            self.contradict(rng, inside)
        self.choose_structures(rng)

    def contradict(self, rng, inside):
        """Makes the last constraint a copy of the first, with a range that lies 1 or more away."""
        self.linear[-1], self.weights[-1] = self.linear[1], self.weights[1]
        self.cu[0] = self.constraints(inside)[0]
        self.cl[0] = min(self.cl[0], self.cu[0])
        self.cl[-1] = self.cu[0] + 1 + rng.exponential()
        self.cu[-1] = rng.choice([self.cl[-1], INF])

    def choose_structures(self, rng):
        """The entries come in any order, and those of the Hessian from either triangle."""
        reach = self.ridges != 0
        jacobian = (self.linear[1:] != 0) | ((self.weights[1:] != 0) @ reach)
        self.jacobian_places = tuple(rng.permutation(np.argwhere(jacobian)).T.copy())
        hessian = rng.permutation(np.argwhere(np.tril(reach.T @ reach + np.eye(self.n))))
        self.hessian_places = tuple(rng.permuted(hessian, axis=1).T.copy())

    def terms(self, x, order):
        """That derivative of each term's shape."""
        if x.tobytes() != self.last_point:
            t = self.ridges @ x
            self.last_terms = np.choose(self.shape_of_term, [shape(t) for shape in self.shapes])
            self.last_point = x.tobytes()
        return self.last_terms[order]

    def values(self, x):
        return self.linear @ x + self.weights @ self.terms(x, 0) + self.bowl * (x @ x) / 2

    def slopes(self, x):
        along_ridges = (self.weights * self.terms(x, 1)) @ self.ridges
        return self.linear + along_ridges + self.bowl[:, None] * x

    def objective(self, x):
        return self.values(x)[0]

    def gradient(self, x):
        slopes = self.slopes(x)
        self.largest_magnitude = np.max([self.largest_magnitude, abs(x).max(), abs(slopes).max()])
        return slopes[0]

    def constraints(self, x):
        return self.values(x)[1:]

    def jacobianstructure(self):
        return self.jacobian_places

    def jacobian(self, x):
        return self.slopes(x)[1:][self.jacobian_places]

    def hessianstructure(self):
        return self.hessian_places

    def hessian(self, x, lagrange, obj_factor):
        curvatures = np.append(obj_factor, lagrange) @ self.weights * self.terms(x, 2)
        bowl = obj_factor * self.bowl[0] * np.eye(self.n)
        return ((self.ridges.T * curvatures) @ self.ridges + bowl)[self.hessian_places]
