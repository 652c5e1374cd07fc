"""How a solution moves with its data, found without solving again.

The tin of radius r and height h with the least surface for its volume:

minimise    2π r (r + h)
subject to  π r² h = volume
"""

import numpy as np
from numpy.typing import NDArray

import velkin

Vector = NDArray[np.float64]


class Tin:
    def objective(self, x: Vector) -> float:
        r, h = x
        return float(2 * np.pi * r * (r + h))

    def gradient(self, x: Vector) -> Vector:
        r, h = x
        return 2 * np.pi * np.array([2 * r + h, r])

    def constraints(self, x: Vector) -> list[float]:
        r, h = x
        return [np.pi * r**2 * h]

    def jacobianstructure(self) -> tuple[list[int], list[int]]:
        return [0, 0], [0, 1]

    def jacobian(self, x: Vector) -> Vector:
        r, h = x
        return np.pi * np.array([2 * r * h, r**2])

    def hessianstructure(self) -> tuple[list[int], list[int]]:
        return [0, 1], [0, 0]

    def hessian(self, x: Vector, lagrange: Vector, obj_factor: float) -> Vector:
        r, h = x
        multiplier: float = lagrange[0]
        return 2 * np.pi * (obj_factor * np.array([2, 1]) + multiplier * np.array([h, r]))


def problem_for(volume: float) -> velkin.Problem:
    problem = velkin.Problem(2, 1, Tin(), lb=[0, 0], cl=[volume], cu=[volume])
    problem.add_option("print_level", 0)
    return problem


volume, change = 330.0, 25.0
solver = velkin.Solver(problem_for(volume))
x, info = solver.solve([5, 5])
print(f"{volume} cm³: (r, h) = {x.round(3)}, surface {info['obj_val']:.3f}, {info['status_msg']}")

# Constraint 0 is pinned: its right-hand side is the parameter.
x_predicted = x + solver.parametric_step([0], [change])
slope = -info["mult_g"][0]
curvature = solver.reduced_hessian([0], obj_scal=-1.0)[0]
surface = info["obj_val"] + slope * change + curvature * change**2 / 2
print(f"{volume + change} cm³: (r, h) = {x_predicted.round(3)}, surface {surface:.3f}, predicted")

x, info = problem_for(volume + change).solve(x)
print(f"{volume + change} cm³: (r, h) = {x.round(3)}, surface {info['obj_val']:.3f}, solved again")
