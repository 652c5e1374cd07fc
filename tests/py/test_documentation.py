"""The README, the guide, the examples, the docstrings and the stubs say what really happens."""

import ast
import doctest
import inspect
import os
import re
import sys
from pathlib import Path

import pytest

import velkin
from support.model import hs71
from support.subprocesses import run

ROOT = Path(__file__).parents[2]
README, GUIDE = ROOT / "README.md", ROOT / "docs/guide.md"
PACKAGE = Path(velkin.__file__).parent
PUBLIC = ["Problem", "Solver", "classify_working_set"]
ARGUMENTS = {"pendulum": ["300"], "dask_sweep": ["2", "20"]}  # Small, for the sanitizers' sake.


def code_blocks(page, language):
    return re.findall(rf"^```{language}\n(.*?)^```", page.read_text("utf-8"), re.M | re.S)


def assert_doctest_holds(text, name):
    test = doctest.DocTestParser().get_doctest(text, {}, name, None, None)
    results = doctest.DocTestRunner().run(test)
    assert results.attempted > 0 and results.failed == 0


@pytest.mark.parametrize("example", sorted(ROOT.glob("examples/*.py")), ids=lambda path: path.stem)
def test_example_solves(example, tmp_path):
    output = run([sys.executable, example, *ARGUMENTS.get(example.stem, [])], tmp_path).stdout
    assert set(re.findall(r"\b[A-Z][a-z]+(?:_[A-Z]\w+)+", output)) == {"Solve_Succeeded"}


def test_readme_examples_print_what_is_shown():
    codes, shown = code_blocks(README, "python"), code_blocks(README, "text")
    assert len(codes) == len(shown) == 2
    for count in range(1, len(codes) + 1):
        # Each example goes on from the one before, and what it logs is shown among its output.
        script = ["sh", "-c", 'exec "$0" -c "$1" 2>&1', sys.executable, "\n".join(codes[:count])]
        output = run(script, CLICOLOR_FORCE="", PYTHONUNBUFFERED="1").stdout
        assert output == "".join(shown[:count])


def test_guide_sessions_hold():
    assert_doctest_holds("\n".join(code_blocks(GUIDE, "pycon")), "guide")


def test_c_example_builds_as_the_guide_says(tmp_path):
    (commands,), (shown,) = code_blocks(GUIDE, "sh"), code_blocks(GUIDE, "text")
    (tmp_path / "examples").symlink_to(ROOT / "examples")
    interpreter = Path(sys.executable)
    path = [str(interpreter.parent), str(interpreter.resolve().parent), os.environ["PATH"]]
    assert run(["sh", "-ec", commands], tmp_path, PATH=os.pathsep.join(path)).stdout == shown


def test_options_reference_is_current():
    generated = run([sys.executable, ROOT / "tools/options_reference.py"]).stdout
    assert generated == (ROOT / "docs/options.md").read_text("utf-8"), "run `make docs`"


@pytest.mark.parametrize("name", PUBLIC)
def test_docstring_example_holds(name):
    assert_doctest_holds(getattr(velkin, name).__doc__, name)


def stub_definitions(node):
    return {d.name: d for d in node.body if isinstance(d, (ast.ClassDef, ast.FunctionDef))}


def stubs():
    return stub_definitions(ast.parse((PACKAGE / "_velkin.pyi").read_text("utf-8")))


def public(names):
    return {name for name in names if not name.startswith("_")}


def assert_stub_matches(stub, actual):
    if isinstance(stub, ast.ClassDef):
        members = stub_definitions(stub)
        assert public(members) == public(vars(actual))
        for name, member in members.items():
            assert_stub_matches(member, actual if name == "__new__" else getattr(actual, name))
    elif stub.decorator_list:
        assert inspect.isdatadescriptor(actual), stub.name
    else:
        parameters = [p for p in inspect.signature(actual).parameters.values() if p.name != "self"]
        names = [argument.arg for argument in stub.args.args if argument.arg not in ("self", "cls")]
        assert names == [p.name for p in parameters], stub.name
        defaults = [ast.literal_eval(default) for default in stub.args.defaults]
        assert defaults == [p.default for p in parameters if p.default is not p.empty], stub.name


def test_stubs_match_the_signatures():
    assert (PACKAGE / "py.typed").exists()
    assert public(stubs()) == public(vars(velkin._velkin)) == set(PUBLIC)
    for name in PUBLIC:
        assert_stub_matches(stubs()[name], getattr(velkin, name))


def test_stubs_list_the_keys_of_each_result():
    def keys(*classes):
        return [field.target.id for name in classes for field in stubs()[name].body]

    model = hs71()
    problem = model.problem()
    assert list(velkin.Solver(problem).solve(model.x0)[1]) == keys("_Info")
    assert list(problem.solve(model.x0)[1]) == keys("_Info", "_SolveInfo")
    assert list(problem.solve_with_sens(model.x0, [1], [0])[1]) == keys("_Info", "_SensitivityInfo")
