"""What a solve prints about its options and its time, and whether that is true."""

import json
import re
import time
from pathlib import Path

import numpy as np
import pytest
from support.model import Model, hs71, rosenbrock
from support.options import parse_options, registered_options
from support.subprocesses import run_python


def documentation(capfd, **options):
    hs71().solve(print_options_documentation="yes", **options)
    title, text = capfd.readouterr().out.split("\n\n", 1)
    assert title == "\n# Velkin options registry"
    return text


def another_value(option):
    """A value that the option admits, other than the default."""
    if isinstance(option.default, str):
        return next(value for value in option.choices or ["other"] if value != option.default)
    if isinstance(option.default, int):
        return option.default + (-1 if option.default == option.highest else 1)
    if option.highest < np.inf:
        return (option.lowest + option.highest) / 2.1
    return max(option.lowest, 0) + 0.37


def test_the_other_documentation_modes_put_a_notice_before_the_plain_text(capfd):
    plain = documentation(capfd)
    assert plain.startswith("### Output ###\n\nprint_level: ") and len(parse_options(plain)) == 399
    assert documentation(capfd, print_options_mode="text", print_advanced_options="yes") == plain
    for mode, comment in [("LaTeX", "% {}"), ("doxygen", "<!-- {} -->")]:
        notice = comment.format(
            f"velkin: {mode.lower()} output for print_options_mode is not yet implemented; "
            "falling through to plain text."
        )
        assert documentation(capfd, print_options_mode=mode) == f"{notice}\n\n{plain}"


def documented_rows(text):
    """Each option of the documentation as a row of the registry table, in the order shown."""
    rows, category = [], None
    for block in re.split(r"\n(?=### |\w+: )", text):
        if header := re.fullmatch(r"### (.*) ###\n*", block):
            category = "" if header[1] == "Uncategorized" else header[1]
            continue
        name, short = re.match(r"(\w+): (.*)", block).groups()
        kind, default = re.search(r"type: +(\w+)\n +default: (.*)", block).groups()
        row = {"number": len(rows), "name": name, "kind": kind.lower(), "category": category}
        if kind == "String":
            row["default"] = default[1:-1]
            values = re.findall(r"^ {5}- (.*?)(?:: .*)?$", block, re.M)
            row["values"] = None if values == ["*"] else values
        else:
            row["default"] = (int if kind == "Integer" else float)(default)
            bounds = re.search(r"range: +([(\[])(\S+), (\S+)([)\]])", block)
            low, high = (bounds[2], bounds[3]) if bounds else ("-inf", "inf")
            row["lower"] = None if low == "-inf" else float(low)
            row["lower_strict"] = row["lower"] is not None and bounds[1] == "("
            row["upper"] = None if high == "inf" else float(high)
            row["upper_strict"] = row["upper"] is not None and bounds[4] == ")"
        row["short"] = short
        rows.append(row)
    return rows


def test_the_registry_holds_the_table_of_options(capfd):
    table = json.loads((Path(__file__).parents[1] / "support/option_registry.json").read_text())
    shown = {row["name"]: row for row in documented_rows(documentation(capfd))}
    assert sorted(shown) == sorted(row["name"] for row in table)
    for row in table:
        if row["short"] is None:  # Only what the text is about is laid down.
            row["short"] = shown[row["name"]]["short"]
        assert shown[row["name"]] == row


def infeasible():
    return Model(lambda x: x[0] + x[1], [1, 3], [(-1, lambda x: x @ x, -1)])


@pytest.mark.filterwarnings("ignore:add_option.* has no effect here")
@pytest.mark.parametrize(
    "method",
    [
        {},
        {"mu_strategy": "adaptive", "adaptive_mu_globalization": "kkt-error"},
        {"mu_strategy": "adaptive", "line_search_method": "cg-penalty"},
        {"hessian_approximation": "limited-memory", "warm_start_init_point": "yes"},
        {"algorithm": "active-set-sqp"},
    ],
    ids=lambda method: "-".join(method.values()) or "default",
)
def test_options_that_are_said_to_have_no_effect_have_none(method, capfd):
    idle = {
        option.name: another_value(option)
        for option in registered_options()
        if not option.has_effect
    }
    assert "obj_scaling_factor" in idle and "tol" not in idle
    for model in hs71(), rosenbrock(), infeasible():
        plain, changed = (
            (model.solve(print_level=5, max_iter=60, **method, **extra), capfd.readouterr())
            for extra in ({}, idle)
        )
        np.testing.assert_equal(changed, plain)


def test_the_listing_shows_what_was_set_and_what_has_been_read(capfd):
    hs71().solve(print_user_options=True, TOL=1e-8, max_iter=30, mu_strategy="Adaptive", sb="yes")
    assert capfd.readouterr().out.split("\n") == [
        "",
        "List of user-set options:",
        "",
        "max_iter 30 (used)",
        "mu_strategy adaptive (used)",
        "print_level 0 (used)",
        "print_user_options yes (used)",
        "sb yes (notused)",
        "tol 1.000000000000000021e-8 (used)",
        "",
    ]


@pytest.mark.filterwarnings("ignore:add_option.* has no effect here")
def test_the_listing_calls_every_option_without_effect_unused(capfd):
    idle = {option.name: option.default for option in registered_options() if not option.has_effect}
    hs71().solve(print_user_options=True, **idle)
    listing = capfd.readouterr().out.split("\n")
    assert len(listing) == len(idle) + 6
    # The linear-solver factory is told whether this names the default library, and then always
    # makes tivak.
    assert [line for line in listing if line.endswith("(used)")] == [
        "linear_solver ma57 (used)",
        "print_level 0 (used)",
        "print_user_options yes (used)",
    ]


def test_a_warning_about_the_options_comes_once_a_solve():
    code = """
        from support.model import hs71
        hs71().solve(mehrotra_algorithm="yes", mu_strategy="monotone")
    """
    log = run_python(code, VELKIN_LOG="warn").stderr
    assert log.count("mehrotra_algorithm=yes requires mu_strategy=adaptive") == 1


def test_the_timing_report_charges_a_slow_callback_to_its_own_row(capfd):
    model, spent = hs71(), []

    def slow_gradient(x):
        start = time.monotonic()
        time.sleep(0.01)
        spent.append(time.monotonic() - start)
        return Model.gradient(model, x)

    model.gradient = slow_gradient
    model.solve(print_timing_statistics=True, nlp_scaling_method="none")
    title, *rows = capfd.readouterr().out.strip().split("\n")
    seconds = {m[1]: float(m[2]) for m in (re.fullmatch(r" ?(\w+)\.+: +(\S+)s", r) for r in rows)}
    assert title == "Timing Statistics:" and len(seconds) == 18
    nested = "ObjectiveGradientEvaluations", "TotalFunctionEvaluations", "OverallAlgorithm"
    figures = [sum(spent) - 0.001, *(seconds[name] for name in nested)]
    assert figures == sorted(figures)


def test_a_refusal_names_no_source_file():
    with pytest.raises(RuntimeError) as error:
        hs71().solve(tol=-1.0)
    assert str(error.value) == "option tol=-1: not in (0, inf)"


def test_an_output_file_that_cannot_be_created_is_refused(tmp_path):
    hs71().solve(output_file=str(tmp_path / "log.txt"))
    with pytest.raises(RuntimeError, match='there is no folder ".*/missing"'):
        hs71().solve(output_file=str(tmp_path / "missing" / "log.txt"))
