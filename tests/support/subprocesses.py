"""Runs Python code in a process of its own, for what is set up once per process or ends it."""

import os
import subprocess
import sys
import textwrap


def run_python(code, **environment):
    """The finished process, which must exit with 0. The code can import velkin and support."""
    result = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        env={**os.environ, "PYTHONPATH": os.pathsep.join(sys.path), **environment},
        capture_output=True,
        text=True,
        timeout=300,
        check=False,
    )
    assert result.returncode == 0, result.stderr
    return result
