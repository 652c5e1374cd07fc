"""Numbers that carry their gradient and Hessian, so that a test problem is just its formula."""

import numpy as np


class Jet:
    """Works with + - * / **, and with np.exp, np.log, np.sqrt, np.sin and np.cos."""

    def __init__(self, value, gradient, hessian):
        self.value, self.gradient, self.hessian = np.float64(value), gradient, hessian

    @staticmethod
    def variables(x):
        unit, zero = np.eye(len(x)), np.zeros((len(x), len(x)))
        return np.array([Jet(value, row, zero) for value, row in zip(x, unit)])

    @staticmethod
    def of(number, n):
        return number if isinstance(number, Jet) else Jet(number, np.zeros(n), np.zeros((n, n)))

    def _chain(self, value, slope, curvature):
        outer = np.outer(self.gradient, self.gradient)
        return Jet(value, slope * self.gradient, slope * self.hessian + curvature * outer)

    def __add__(self, other):
        other = Jet.of(other, len(self.gradient))
        return Jet(
            self.value + other.value, self.gradient + other.gradient, self.hessian + other.hessian
        )

    def __mul__(self, other):
        other = Jet.of(other, len(self.gradient))
        cross = np.outer(self.gradient, other.gradient)
        return Jet(
            self.value * other.value,
            self.value * other.gradient + other.value * self.gradient,
            self.value * other.hessian + other.value * self.hessian + cross + cross.T,
        )

    def __pow__(self, p):
        v = self.value
        return self if p == 1 else self._chain(v**p, p * v ** (p - 1), p * (p - 1) * v ** (p - 2))

    __radd__, __rmul__ = __add__, __mul__

    def __neg__(self):
        return self * -1.0

    def __sub__(self, other):
        return self + -other

    def __rsub__(self, other):
        return -self + other

    def __truediv__(self, other):
        return self * other**-1.0

    def __rtruediv__(self, other):
        return self**-1.0 * other

    def exp(self):
        return self._chain(*[np.exp(self.value)] * 3)

    def log(self):
        return self._chain(np.log(self.value), 1 / self.value, -1 / self.value**2)

    def sqrt(self):
        return self**0.5

    def sin(self):
        return self._chain(np.sin(self.value), np.cos(self.value), -np.sin(self.value))

    def cos(self):
        return self._chain(np.cos(self.value), -np.sin(self.value), -np.cos(self.value))
