"""Runs a command or Python code in a process of its own."""

import os
import subprocess
import sys
import textwrap


def run(command, directory=None, **environment):
    """The finished process, which must exit with 0. Python in it can import velkin and support."""
    result = subprocess.run(
        command,
        cwd=directory,
        env={**os.environ, "PYTHONPATH": os.pathsep.join(sys.path), **environment},
        capture_output=True,
        text=True,
        timeout=300,
        check=False,
    )
    assert result.returncode == 0, result.stderr
    return result


def run_python(code, **environment):
    """For what is set up once per process, or ends it."""
    return run([sys.executable, "-c", textwrap.dedent(code)], **environment)
