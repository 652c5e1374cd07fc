"""The examples and the docstrings run, and say what happens."""

import doctest
import inspect
from pathlib import Path

import pytest

import velkin
from support.subprocesses import run_python

EXAMPLES = sorted((Path(__file__).parents[2] / "examples").glob("*.py"))


@pytest.mark.parametrize("example", EXAMPLES, ids=lambda path: path.stem)
def test_example_runs(example):
    result = run_python(f"import runpy; runpy.run_path({str(example)!r}, run_name='__main__')")
    assert "Solve_Succeeded" in result.stdout


@pytest.mark.parametrize("name", ["Problem", "Solver", "classify_working_set"])
def test_docstring_example_holds(name):
    documented = getattr(velkin, name)
    test = doctest.DocTestParser().get_doctest(documented.__doc__, {}, name, None, None)
    results = doctest.DocTestRunner().run(test)
    assert results.attempted > 0 and results.failed == 0
    assert inspect.signature(documented).parameters
