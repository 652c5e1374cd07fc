"""The option registry, read from the documentation that a solve prints."""

import dataclasses
import functools
import math
import re

from support.subprocesses import run_python

INT_MAX = 2**31 - 1


@dataclasses.dataclass
class Option:
    name: str
    default: object
    has_effect: bool
    choices: list = None
    """The values of a text option, unless it takes any text."""
    lowest: object = None
    highest: object = None
    """The most extreme numbers that are allowed."""

    def extremes(self):
        """The values at and beyond the ends of what anyone would choose."""
        if isinstance(self.default, str):
            return self.choices or ["", "/no/such/directory/file"]
        inner = [-1, 0, 1] if isinstance(self.default, int) else [-1e300, 0.0, 1e-300, 1.0, 1e300]
        values = [self.lowest, *(v for v in inner if self.lowest < v < self.highest), self.highest]
        unbounded = (self.lowest, self.highest) == (-math.inf, math.inf)
        return values + [math.nan] * unbounded


def _parse(name, text):
    kind, default = re.search(r"type: +(\w+)\n +default: (.*)", text).groups()
    idle = " ".join(text.split()).endswith("Accepted, but has no effect.")
    option = Option(name, default.strip('"'), has_effect=not idle)
    if kind == "String":
        choices = re.findall(r"^ {5}- (\S+):", text, re.MULTILINE)
        option.choices = None if "*" in choices else choices
        return option

    limits = re.search(r"range: +(.)(\S+), (\S+)(.)\n", text)
    opening, low, high, closing = limits.groups() if limits else ("(", "-inf", "inf", ")")
    low, high = float(low), float(high)
    if kind == "Integer":
        option.default = int(default)
        option.lowest, option.highest = int(max(low, -INT_MAX - 1)), int(min(high, INT_MAX))
    else:
        option.default = float(default)
        option.lowest = math.nextafter(low, high) if opening == "(" and low > -math.inf else low
        option.highest = math.nextafter(high, low) if closing == ")" and high < math.inf else high
    return option


def parse_options(documentation):
    entries = re.findall(r"^(\w+): (.*\n(?:(?: .*)?\n)+)", documentation, re.MULTILINE)
    return [_parse(name, text) for name, text in entries]


@functools.cache
def registered_options():
    documentation = run_python(
        """
        from support.model import rosenbrock
        rosenbrock().solve(print_options_documentation=True, print_advanced_options=True)
    """
    ).stdout
    return parse_options(documentation)
