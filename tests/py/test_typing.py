"""The typing stubs, checked by mypy as an editor would check a user's program."""

import os
import subprocess
import sys
import textwrap
from pathlib import Path

root = Path(__file__).parents[2]


def mypy(*arguments, cwd):
    command = [sys.executable, "-m", "mypy", "--cache-dir", os.devnull, *arguments]
    environment = dict(os.environ, MYPYPATH=str(root / "python"))
    return subprocess.run(command, cwd=cwd, env=environment, capture_output=True, text=True)


def test_the_stubs_and_the_examples_pass_a_strict_check():
    result = mypy(cwd=root)  # with the files and the options in pyproject.toml
    assert result.returncode == 0, result.stdout + result.stderr


def test_wrong_calls_are_reported_and_subclasses_are_allowed(tmp_path):
    program = textwrap.dedent(
        """
        import numpy as np
        from numpy.typing import NDArray

        import velkin

        class Square:
            def objective(self, x: NDArray[np.float64]) -> float:
                return float(x @ x)

            def gradient(self, x: NDArray[np.float64]) -> NDArray[np.float64]:
                return 2 * x

        class OwnProblem(velkin.Problem):
            pass

        class OwnSolver(velkin.Solver):
            pass

        problem: OwnProblem = OwnProblem(1, 0, Square(), lb=[-1.0], ub=np.ones(1))
        solver: OwnSolver = OwnSolver(problem)
        x, info = solver.solve([0.5])
        status: int = info["status"]
        velkin.Problem(n="1", m=0, problem_obj=Square())  # arg-type
        problem.solve()  # call-arg
        """
    )
    (tmp_path / "calls.py").write_text(program)
    result = mypy("--strict", "calls.py", cwd=tmp_path)

    expected = [
        (f"calls.py:{number}", line.rsplit("# ", 1)[1])
        for number, line in enumerate(program.splitlines(), 1)
        if "# " in line
    ]
    errors = [line for line in result.stdout.splitlines() if ": error:" in line]
    reported = [(line.split(": ")[0], line.rsplit("[", 1)[1].rstrip("]")) for line in errors]
    assert reported == expected, result.stdout
    assert "x0" in errors[1]
