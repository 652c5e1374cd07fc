"""Runs a command, Python code or a Python function in a process of its own."""

import multiprocessing
import os
import signal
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


def run_forked(work, seconds, silenced=(sys.stdout,)):
    """(what work() returns, None) from a forked child that has `seconds` to give it, or (None, why
    it gave nothing): "a hang", or "an end with code N". The child writes nothing to `silenced`."""
    receiver, sender = multiprocessing.Pipe(duplex=False)
    process = multiprocessing.get_context("fork").Process(
        target=_send, args=(work, seconds, silenced, sender)
    )
    process.start()
    process.join()
    if receiver.poll():
        return receiver.recv(), None
    hung = process.exitcode == -signal.SIGALRM
    return None, "a hang" if hung else f"an end with code {process.exitcode}"


def _send(work, seconds, silenced, connection):
    signal.alarm(seconds)
    for stream in silenced:
        os.dup2(os.open(os.devnull, os.O_WRONLY), stream.fileno())
    connection.send(work())
    connection.close()
    os._exit(0)  # A process forked from a thread of the parent need not wind that thread down.
