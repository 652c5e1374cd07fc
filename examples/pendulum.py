"""A large sparse problem: swing a pendulum upright with a motor that is too weak to lift it.

minimise    the integral of torque² over 15 seconds
subject to  angle' = speed,  speed' = torque - sin(angle),  |torque| <= 0.25,
            at rest at angle 0 in the beginning, and at angle π in the end

Usage: pendulum.py [STEPS]. If matplotlib is installed, the solution is drawn into pendulum.png.
"""

import sys

import numpy as np
from numpy.typing import NDArray

import velkin

Vector = NDArray[np.float64]
Indices = NDArray[np.int_]

DURATION = 15.0
MAX_TORQUE = 0.25


class Pendulum:
    """x holds all angles, then all speeds, then all torques; g the errors of each time step."""

    def __init__(self, steps: int) -> None:
        self.h = DURATION / steps
        self.angle, self.speed, self.torque = np.split(
            np.arange(3 * steps + 2), [steps + 1, 2 * steps + 2]
        )

    def objective(self, x: Vector) -> float:
        return self.h * float(np.sum(x[self.torque] ** 2))

    def gradient(self, x: Vector) -> Vector:
        gradient = np.zeros_like(x)
        gradient[self.torque] = 2 * self.h * x[self.torque]
        return gradient

    def constraints(self, x: Vector) -> Vector:
        angle, speed, torque = x[self.angle], x[self.speed], x[self.torque]
        of_angle = np.diff(angle) - self.h * speed[1:]
        of_speed = np.diff(speed) - self.h * (torque - np.sin(angle[:-1]))
        return np.concatenate([of_angle, of_speed])

    def jacobian_bands(self, angle: Vector | float) -> list[tuple[Indices, Indices, Vector]]:
        """(rows, columns, values) of each diagonal band of the Jacobian."""
        of_angle, of_speed = np.split(np.arange(2 * len(self.torque)), 2)
        one = np.ones(len(self.torque))
        return [
            (of_angle, self.angle[1:], one),
            (of_angle, self.angle[:-1], -one),
            (of_angle, self.speed[1:], -self.h * one),
            (of_speed, self.speed[1:], one),
            (of_speed, self.speed[:-1], -one),
            (of_speed, self.torque, -self.h * one),
            (of_speed, self.angle[:-1], self.h * np.cos(angle)),
        ]

    def jacobianstructure(self) -> tuple[Indices, Indices]:
        rows, columns, _ = zip(*self.jacobian_bands(0.0))
        return np.concatenate(rows), np.concatenate(columns)

    def jacobian(self, x: Vector) -> Vector:
        return np.concatenate([values for *_, values in self.jacobian_bands(x[self.angle[:-1]])])

    def hessianstructure(self) -> tuple[Indices, Indices]:
        diagonal = np.concatenate([self.angle[:-1], self.torque])
        return diagonal, diagonal

    def hessian(self, x: Vector, lagrange: Vector, obj_factor: float) -> Vector:
        steps = len(self.torque)
        of_angle = -self.h * np.sin(x[self.angle[:-1]]) * lagrange[steps:]
        return np.concatenate([of_angle, np.full(steps, 2 * self.h * obj_factor)])


def solve(pendulum: Pendulum) -> Vector:
    n, m = pendulum.torque[-1] + 1, 2 * len(pendulum.torque)
    lb, ub = np.full(n, -np.inf), np.full(n, np.inf)
    lb[pendulum.torque], ub[pendulum.torque] = -MAX_TORQUE, MAX_TORQUE
    ends = [*pendulum.angle[[0, -1]], *pendulum.speed[[0, -1]]]
    lb[ends] = ub[ends] = 0, np.pi, 0, 0
    problem = velkin.Problem(n, m, pendulum, lb, ub, np.zeros(m), np.zeros(m))

    x, info = problem.solve(np.zeros(n))
    print(f"{info['status_msg']} after {info['iter_count']} iterations")
    print(f"{n} variables, {m} constraints, effort {info['obj_val']:.4f}")
    return x


def draw(angle: Vector, torque: Vector) -> None:
    try:
        from matplotlib.figure import Figure
    except ImportError:
        return
    time = np.linspace(0, DURATION, len(angle))
    figure = Figure(figsize=(8, 2.8), layout="constrained")
    above, below = figure.subplots(2, sharex=True, height_ratios=[3, 2])
    above.plot(time, np.degrees(angle))
    above.set(ylabel="angle (°)", yticks=[-90, 0, 90, 180])
    below.plot(time[:-1], torque, color="tab:orange")
    below.set(xlabel="time (s)", ylabel="torque", yticks=[-MAX_TORQUE, 0, MAX_TORQUE])
    for axes in above, below:
        axes.grid(axis="y", alpha=0.4)
        axes.margins(x=0.005, y=0.1)
        axes.spines[["top", "right"]].set_visible(False)
    figure.savefig("pendulum.png")


if __name__ == "__main__":
    pendulum = Pendulum(steps=int(sys.argv[1]) if len(sys.argv) > 1 else 10_000)
    x = solve(pendulum)
    draw(x[pendulum.angle], x[pendulum.torque])
