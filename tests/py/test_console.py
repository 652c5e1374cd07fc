"""The colours of the iteration table and the text form of the log, as the environment asks."""

import contextlib
import io
import json
import re

import pytest
from support.model import rosenbrock
from support.subprocesses import run_python

NO_WISHES = {"CLICOLOR_FORCE": "", "NO_COLOR": "", "TERM": "dumb", "VELKIN_LOG_FORMAT": ""}

# A wrong inertia at debug level on velkin::linsol, and then an error on velkin::py.
EVENTFUL_SOLVES = """
    from support.model import hs71
    model = hs71()
    model.solve(max_iter=3)
    model.objective = lambda x: 1 / 0
    model.solve()
"""


def log_lines(**environment):
    return run_python(EVENTFUL_SOLVES, **{**NO_WISHES, **environment}).stderr.splitlines()


def without_escapes(text):
    return re.sub("\x1b\\[[0-9;]*m", "", text)


@pytest.mark.parametrize("colorterm", ["truecolor", ""])
def test_rows_redden_as_the_step_shrinks(colorterm, capfd, monkeypatch):
    model, steps = rosenbrock(), []
    model.intermediate = lambda alpha_pr, **_: steps.append(alpha_pr)
    monkeypatch.setenv("COLORTERM", colorterm)
    monkeypatch.setenv("CLICOLOR_FORCE", "1")
    model.solve(print_level=5)
    coloured = capfd.readouterr().out

    def code(step):
        red, green = (int(full * (1 - step) + 0.5) for full in (204, 34))
        level = min(range(6), key=lambda k: abs((0, 95, 135, 175, 215, 255)[k] - red))
        return f"2;{red};{green};0" if colorterm else f"5;{16 + 36 * level}"

    assert min(steps[1:]) < 0.5
    codes = re.findall("^\x1b\\[38;([0-9;]+)m[^\x1b]+\x1b\\[0m$", coloured, re.M)
    assert codes == [code(step) for step in [1.0, *steps[1:]]]

    monkeypatch.delenv("CLICOLOR_FORCE")
    model.solve(print_level=5)
    assert capfd.readouterr().out == without_escapes(coloured)


def test_text_log_holds_the_events_of_the_json_log_but_for_the_iterations():
    expected = []
    for event in map(json.loads, log_lines(VELKIN_LOG="trace", VELKIN_LOG_FORMAT="Json")):
        fields = [v if k == "message" else f"{k}={v}" for k, v in event["fields"].items()]
        if event["target"] != "velkin::iteration":
            expected.append(f"{event['level']:>5} {event['target']}: {' '.join(fields)}")
    assert log_lines(VELKIN_LOG="trace,velkin::iteration=info") == expected

    assert log_lines(VELKIN_LOG="trace", TERM="xterm") == expected  # A pipe is no terminal.
    coloured = log_lines(VELKIN_LOG="trace", TERM="xterm", CLICOLOR_FORCE="1")
    assert list(map(without_escapes, coloured)) == expected
    assert any(line.startswith("\x1b[38;2;204;34;0mERROR\x1b[0m velkin::py: ") for line in coloured)


@pytest.mark.parametrize(
    "setting, shown",
    [
        ("", {"py"}),
        ("off", set()),
        ("velkin::linsol", {"linsol"}),
        ("debug,velkin::lin=warn,velkin::linsol=DEBUG", {"algorithm", "linsol", "py"}),
        ("debug,velkin::py=loud", {"py"}),  # Malformed, so the default holds.
    ],
)
def test_the_filter_variable_selects_by_target_and_level(setting, shown):
    targets = {re.search(r"velkin::(\w+)", line)[1] for line in log_lines(VELKIN_LOG=setting)}
    assert targets == shown


# A short solve that prints rows and logs one error.
SLIPPED_GRADIENT = """
from support.model import hs71
model = hs71()
model.gradient = lambda x: [0.0]
model.solve(print_level=5)
"""


def test_a_redirected_sys_stdout_and_sys_stderr_receive_the_console(monkeypatch):
    for name, value in NO_WISHES.items():
        monkeypatch.setenv(name, value)
    monkeypatch.setenv("TERM", "xterm")
    direct = run_python(SLIPPED_GRADIENT, **NO_WISHES)
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        exec(SLIPPED_GRADIENT, {})
    assert (out.getvalue(), err.getvalue()) == (direct.stdout, direct.stderr)
    assert direct.stdout.startswith("iter      objective") and direct.stderr == (
        "ERROR velkin::py: velkin-py: gradient() returned 1 values, expected n = 4\n"
    )
