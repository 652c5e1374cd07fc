"""A sequence of similar problems, each started by the SQP method from the solution of the last.

A portfolio x of 30 independent assets, for a rising limit on its risk:

maximise    gain @ x
subject to  sum(x) = 1,  sum((spread * x)²) <= risk²,  x >= 0
"""

import numpy as np
from numpy.typing import NDArray

import velkin

Vector = NDArray[np.float64]

N = 30


class Portfolio:
    gain = np.linspace(0.01, 0.10, N, dtype=np.float64)
    spread = np.linspace(0.10, 0.40, N)

    def objective(self, x: Vector) -> float:
        return float(-self.gain @ x)

    def gradient(self, x: Vector) -> Vector:
        return -self.gain

    def constraints(self, x: Vector) -> list[float]:
        return [x.sum(), np.sum((self.spread * x) ** 2)]

    def jacobianstructure(self) -> tuple[NDArray[np.int_], NDArray[np.int_]]:
        return np.repeat([0, 1], N), np.tile(np.arange(N), 2)

    def jacobian(self, x: Vector) -> Vector:
        return np.concatenate([np.ones(N), 2 * self.spread**2 * x])

    def hessianstructure(self) -> tuple[NDArray[np.int_], NDArray[np.int_]]:
        return np.arange(N), np.arange(N)

    def hessian(self, x: Vector, lagrange: Vector, obj_factor: float) -> Vector:
        multiplier: float = lagrange[1]
        return 2 * multiplier * self.spread**2


def problem_for(risk: float) -> velkin.Problem:
    problem = velkin.Problem(N, 2, Portfolio(), lb=np.zeros(N), cl=[1, -np.inf], cu=[1, risk**2])
    problem.add_option("algorithm", "active-set-sqp")
    problem.add_option("sqp_constr_viol_tol", 1e-9)
    return problem


even = np.full(N, 1 / N)
x, info = problem_for(0.05).solve(even)

print("risk    gain  assets held  iterations (cold)")
for risk in np.linspace(0.06, 0.12, 7):
    problem = problem_for(risk)
    _, cold = problem.solve(even)
    x, info = problem.solve(
        x, info["mult_g"], info["mult_x_L"], info["mult_x_U"], working_set=info["working_set"]
    )
    assert info["working_set"] is not None  # The SQP method always returns one.
    held = np.count_nonzero(info["working_set"][0] == 0)
    print(
        f"{risk:4.2f}  {-info['obj_val']:6.4f}  {held:11}  {info['iter_count']:10}"
        f" ({cold['iter_count']:4})  {info['status_msg']}"
    )
