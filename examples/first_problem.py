"""A first problem: number 71 of Hock and Schittkowski's collection.

minimise    x0*x3*(x0 + x1 + x2) + x2
subject to  x0*x1*x2*x3 >= 25,  x0² + x1² + x2² + x3² = 40,  1 <= x <= 5
"""

import numpy as np

import velkin


class HS71:
    def objective(self, x):
        return x[0] * x[3] * x[:3].sum() + x[2]

    def gradient(self, x):
        total = x[:3].sum()
        return [x[3] * (x[0] + total), x[0] * x[3], x[0] * x[3] + 1, x[0] * total]

    def constraints(self, x):
        return [x.prod(), x @ x]

    def jacobianstructure(self):
        return [0, 0, 0, 0, 1, 1, 1, 1], [0, 1, 2, 3, 0, 1, 2, 3]

    def jacobian(self, x):
        return np.concatenate([x.prod() / x, 2 * x])

    def hessianstructure(self):
        return np.tril_indices(4)

    def hessian(self, x, lagrange, obj_factor):
        of_objective = np.zeros((4, 4))
        of_objective[:, 0] = 2 * x[3], x[3], x[3], 2 * x[0] + x[1] + x[2]
        of_objective[3, 1:3] = x[0]
        of_product = np.tril(x.prod() / np.outer(x, x), -1)
        total = obj_factor * of_objective + lagrange[0] * of_product + lagrange[1] * 2 * np.eye(4)
        return total[self.hessianstructure()]


problem = velkin.Problem(4, 2, HS71(), lb=[1] * 4, ub=[5] * 4, cl=[25, 40], cu=[np.inf, 40])
x, info = problem.solve([1, 5, 5, 1])
print(f"{info['status_msg']} after {info['iter_count']} iterations")
print(f"f = {info['obj_val']:.6f} at x = {x.round(6)}")
