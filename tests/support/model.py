"""Problems that solve themselves and check their own KKT conditions; small ones by formulas."""

import types

import numpy as np

import velkin
from support.jet import Jet

INF = np.inf


class BaseModel:
    """A start and bounds. A subclass adds the methods of a problem object, and `first_order`."""

    def __init__(self, x0, lb=-INF, ub=INF, cl=(), cu=()):
        self.x0 = np.array(x0, dtype=float)
        self.n, self.m = len(x0), len(cl)
        self.lb, self.ub = np.full(self.n, lb, dtype=float), np.full(self.n, ub, dtype=float)
        self.cl, self.cu = np.array(cl, dtype=float), np.array(cu, dtype=float)

    def first_order(self, x):
        """The gradient, the constraints and their Jacobian matrix."""
        raise NotImplementedError

    def problem(self, hessian=True, **options):
        """A silent Problem with these options; `hessian=False` hides the Hessian from it."""
        names = {"objective", "gradient", "constraints", "jacobian", "jacobianstructure"}
        names |= {"intermediate"} & set(dir(self))
        functions = (
            self if hessian else types.SimpleNamespace(**{k: getattr(self, k) for k in names})
        )
        problem = velkin.Problem(self.n, self.m, functions, self.lb, self.ub, self.cl, self.cu)
        for name, value in {"print_level": 0, **options}.items():
            problem.add_option(name, value)
        return problem

    def solve(self, hessian=True, **options):
        return self.problem(hessian, **options).solve(self.x0)

    def kkt_residuals(self, x, info):
        """The worst violation of each KKT condition, from the formulas alone."""
        lam, z_l, z_u = info["mult_g"], info["mult_x_L"], info["mult_x_U"]
        gradient, g, jacobian = self.first_order(x)
        values = np.concatenate([x, g])
        slacks = np.concatenate(
            [
                values - np.concatenate([self.lb, self.cl]),
                np.concatenate([self.ub, self.cu]) - values,
            ]
        )
        multipliers = np.concatenate([z_l, np.maximum(-lam, 0), z_u, np.maximum(lam, 0)])
        scale = max(1.0, np.abs(multipliers).max())
        stationarity = gradient + jacobian.T @ lam - z_l + z_u
        return {
            "stationarity": np.abs(stationarity).max() / scale,
            "feasibility": np.max(-slacks, initial=0),
            "signs": np.max(-multipliers, initial=0) / scale,
            "complementarity": np.max(multipliers * np.clip(slacks, 0, 1)) / scale,
        }

    def assert_solved(self, x, info, tol=1e-6):
        assert info["status"] == 0, info["status_msg"]
        residuals = self.kkt_residuals(x, info)
        assert all(value <= tol for value in residuals.values()), residuals


class Model(BaseModel):
    """Minimise f(x) subject to `rows`, each (lower, g, upper), and lb <= x <= ub.

    It is a problem object itself: assign to a method to spoil or to watch it.
    """

    def __init__(self, f, x0, rows=(), lb=-INF, ub=INF):
        super().__init__(x0, lb, ub, [row[0] for row in rows], [row[2] for row in rows])
        self.f, self.g = f, [row[1] for row in rows]

    def jets(self, functions, x):
        with np.errstate(all="ignore"):
            variables = Jet.variables(x)
            return [Jet.of(function(variables), self.n) for function in functions]

    def objective(self, x):
        with np.errstate(all="ignore"):
            return self.f(x)

    def gradient(self, x):
        return self.jets([self.f], x)[0].gradient

    def constraints(self, x):
        with np.errstate(all="ignore"):
            return np.array([g(x) for g in self.g], dtype=float)

    def dense_jacobian(self, x):
        return np.array([jet.gradient for jet in self.jets(self.g, x)]).reshape(self.m, self.n)

    def jacobianstructure(self):
        return np.divmod(np.arange(self.m * self.n), self.n)

    def jacobian(self, x):
        return self.dense_jacobian(x).ravel()

    def dense_hessian(self, x, lagrange, obj_factor=1.0):
        jets = self.jets([self.f, *self.g], x)
        return sum(weight * jet.hessian for weight, jet in zip([obj_factor, *lagrange], jets))

    def hessianstructure(self):
        return np.tril_indices(self.n)

    def hessian(self, x, lagrange, obj_factor):
        return self.dense_hessian(x, lagrange, obj_factor)[np.tril_indices(self.n)]

    def first_order(self, x):
        return Model.gradient(self, x), Model.constraints(self, x), self.dense_jacobian(x)


def hs71():
    return Model(
        lambda x: x[0] * x[3] * (x[0] + x[1] + x[2]) + x[2],
        [1, 5, 5, 1],
        [(25, np.prod, INF), (40, lambda x: x @ x, 40)],
        lb=1,
        ub=5,
    )


HS71_SOLUTION = [1.0, 4.74299963, 3.82114998, 1.37940829]


def rosenbrock():
    return Model(lambda x: 100 * (x[1] - x[0] ** 2) ** 2 + (1 - x[0]) ** 2, [-1.2, 1])


def jammed():
    """Newton steps stall at the bounds. Restoration frees them, and the solution is (1, 2, 0)."""
    rows = [(-1, lambda x: x[0] ** 2 - x[1], -1), (1, lambda x: x[0] - x[2], 1)]
    return Model(lambda x: x[0], [-3, 1, 1], rows, lb=[-INF, 0, 0])


def overdetermined(last=3):
    """Three equalities in two variables; consistent as it stands."""
    rows = [(1, lambda x: x[0], 1), (2, lambda x: x[1], 2), (last, np.sum, last)]
    return Model(lambda x: x @ x, [0, 0], rows)


class Portfolio(BaseModel):
    """The weights 0 <= x <= cap of least variance x'(BB' + D)x that sum to 1 and earn at least
    the median return: a factor model whose variances are about 1e-6, so that the objective and its
    gradient are small in any absolute measure."""

    def __init__(self, n=300, factors=5, cap=0.05, seed=1):
        rng = np.random.default_rng(seed)
        self.B = rng.normal(0, 3e-4, (n, factors))
        self.B[:, 0] += 1e-3  # The market, which every asset shares.
        self.D = rng.uniform(0.5e-6, 1.5e-6, n)
        self.returns = rng.uniform(0.0, 1e-3, n)
        rows = [1.0, np.median(self.returns)], [1.0, INF]
        super().__init__(np.full(n, 1.0 / n), 0.0, cap, *rows)

    def objective(self, x):
        factor = self.B.T @ x
        return float(factor @ factor + self.D @ x**2)

    def gradient(self, x):
        return 2 * (self.B @ (self.B.T @ x) + self.D * x)

    def constraints(self, x):
        return np.array([x.sum(), self.returns @ x])

    def jacobianstructure(self):
        return np.divmod(np.arange(2 * self.n), self.n)

    def jacobian(self, x):
        return np.concatenate([np.ones(self.n), self.returns])

    def hessianstructure(self):
        return np.tril_indices(self.n)

    def hessian(self, x, lagrange, obj_factor):
        covariance = self.B @ self.B.T + np.diag(self.D)
        return 2 * obj_factor * covariance[np.tril_indices(self.n)]

    def first_order(self, x):
        return self.gradient(x), self.constraints(x), np.vstack([np.ones(self.n), self.returns])
