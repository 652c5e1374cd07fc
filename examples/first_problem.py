"""A first problem: number 71 of Hock and Schittkowski's collection.

minimise    x0*x3*(x0 + x1 + x2) + x2
subject to  x0*x1*x2*x3 >= 25,  x0² + x1² + x2² + x3² = 40,  1 <= x <= 5
"""

import numpy as np
from numpy.typing import NDArray

import velkin

Vector = NDArray[np.float64]


class HS71:
    def objective(self, x: Vector) -> float:
        return float(x[0] * x[3] * x[:3].sum() + x[2])

    def gradient(self, x: Vector) -> Vector:
        total = x[:3].sum()
        return np.array([x[3] * (x[0] + total), x[0] * x[3], x[0] * x[3] + 1, x[0] * total])

    def constraints(self, x: Vector) -> Vector:
        return np.array([x.prod(), x @ x])

    def jacobianstructure(self) -> tuple[list[int], list[int]]:
        return [0, 0, 0, 0, 1, 1, 1, 1], [0, 1, 2, 3, 0, 1, 2, 3]

    def jacobian(self, x: Vector) -> Vector:
        return np.concatenate([x.prod() / x, 2 * x])

    def hessianstructure(self) -> tuple[NDArray[np.intp], NDArray[np.intp]]:
        return np.tril_indices(4)

    def hessian(self, x: Vector, lagrange: Vector, obj_factor: float) -> Vector:
        of_objective = np.zeros((4, 4))
        of_objective[:, 0] = 2 * x[3], x[3], x[3], 2 * x[0] + x[1] + x[2]
        of_objective[3, 1:3] = x[0]
        of_product = np.tril(x.prod() / np.outer(x, x), -1)
        total = obj_factor * of_objective + lagrange[0] * of_product + lagrange[1] * 2 * np.eye(4)
        lower_triangle: Vector = total[self.hessianstructure()]
        return lower_triangle


problem = velkin.Problem(4, 2, HS71(), lb=[1] * 4, ub=[5] * 4, cl=[25, 40], cu=[np.inf, 40])
x, info = problem.solve([1, 5, 5, 1])
print(f"{info['status_msg']} after {info['iter_count']} iterations")
print(f"f = {info['obj_val']:.6f} at x = {x.round(6)}")
