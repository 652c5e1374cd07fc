"""Prints docs/options.md, from what the built package says about its options.

`make docs` runs it, and a test fails when the committed page differs from its output.
"""

import os
import re
import tempfile
import textwrap
from dataclasses import dataclass
from decimal import Decimal

import velkin

NO_EFFECT = "Accepted, but has no effect."
TABLE_HEAD = "| Name | Default | Values | Meaning |\n|---|---|---|---|\n"

# An option goes under the first heading whose pattern matches the start of its name. The registry's
# own categories would scatter related options.
TOPICS = {
    "Method": r"algorithm|hessian_|mehrotra_",
    "Termination": r"tol|max_iter|max_\w+_time|dual_inf|constr_viol|compl_inf|acceptable_|infeas_",
    "Output": r"print_",
    "Bounds": r"nlp_\w+_bound_inf|fixed_variable_|bound_relax_",
    "Scaling": r"nlp_scaling_",
    "Warm start": r"warm_start_",
    "Barrier parameter": r"mu_|barrier_",
    "Adaptive barrier strategy": r"adaptive_mu_|sigma_|quality_function_|probing_",
    "Line search": r"line_search_|accept_|alpha_|watchdog_|(max_)?soft_resto_",
    "ℓ1 penalty route": r"l1_",
    "SQP method": r"sqp_",
    "Linear solver": r"tivak_|linear_",
}

INTRODUCTION = """\
# Options

<!-- Written by tools/options_reference.py. Change src/common/option_table/ and run `make docs`. -->

Set an option with `problem.add_option(name, value)`. A number takes a `float` (`1.0`, not `1`), an
integer an `int`, and a choice a `str`, with `True` and `False` for `"yes"` and `"no"`.
`add_option` raises at once for an unknown name or a value that is refused.

Of the {total} options, {effective} have an effect.
[The others](#options-without-an-effect) are checked and then ignored, and `add_option` warns of
each.
"""

ON_THE_OTHERS = """\
## Options without an effect

These names are accepted, and nothing that they suggest happens; `add_option` says so in a
`UserWarning`. In particular `obj_scaling_factor` scales nothing, `derivative_test` tests nothing,
`output_file` writes nothing, and `linear_solver` is always tivak. To keep the output in a file,
redirect `sys.stdout` and `sys.stderr`, which the iteration table and the log go to.
"""


@dataclass
class Option:
    name: str
    kind: str
    default: str
    range: str
    values: dict
    description: str

    @property
    def has_effect(self):
        return not self.description.endswith(NO_EFFECT)

    @property
    def topic(self):
        for heading, pattern in TOPICS.items():
            if re.match(pattern, self.name):
                return heading
        raise LookupError(f"TOPICS has no heading for the option {self.name}")


class Flat:
    def objective(self, x):
        return 0.0

    def gradient(self, x):
        return [0.0]


def registry_text():
    """A solve prints it, straight to the file descriptor."""
    problem = velkin.Problem(1, 0, Flat())
    problem.add_option("print_level", 0)
    problem.add_option("print_options_documentation", True)
    with tempfile.TemporaryFile("w+", encoding="utf-8") as capture:
        standard_output = os.dup(1)
        os.dup2(capture.fileno(), 1)
        problem.solve([0.0])
        os.dup2(standard_output, 1)
        capture.seek(0)
        return capture.read()


def parse(text):
    for block in re.finditer(r"^(\w+): .*\n((?:   .*\n)+)\n((?:   .*\n)+)", text, re.M):
        name, head, description = block.groups()
        fields = dict(re.findall(r"^   (\w+): +(.*)", head, re.M))
        yield Option(
            name,
            fields["type"],
            fields["default"],
            fields.get("range", ""),
            values=dict(re.findall(r"^     - ([^:\n]+):? ?(.*)", head, re.M)),
            description=" ".join(description.split()),
        )


def as_float(text):
    """As it would be typed in Python: 1e-8, 0.5, 100.0, 1e6."""
    value = float(text)
    if value == 0 or 1e-3 <= abs(value) < 1e5:
        return repr(value)
    return f"{Decimal(text).normalize():e}".replace("+", "")


def table_row(option):
    default = as_float(option.default) if option.kind == "Number" else option.default
    meaning = option.description
    if option.kind != "String":
        values = f"{option.kind.lower()} {option.range.replace('inf', '∞')}".strip()
    elif option.values == {"no": "off", "yes": "on"}:
        values = "yes, no"
    else:
        values = "choice"
        meaning += "".join(f"<br>`{value}`: {text}" for value, text in option.values.items())
    cells = f"`{option.name}`", f"`{default}`", values, meaning.replace("|", r"\|")
    return f"| {' | '.join(cells)} |\n"


def page(options):
    effective = [option for option in options if option.has_effect]
    parts = [INTRODUCTION.format(total=len(options), effective=len(effective))]
    for topic in TOPICS:
        rows = "".join(table_row(option) for option in effective if option.topic == topic)
        parts.append(f"## {topic}\n\n{TABLE_HEAD}{rows}")
    others = sorted(f"`{option.name}`" for option in options if not option.has_effect)
    return "\n".join([*parts, ON_THE_OTHERS, textwrap.fill(", ".join(others), width=100)])


if __name__ == "__main__":
    print(page(list(parse(registry_text()))))
