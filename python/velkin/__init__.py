"""A solver for large, sparse, smooth nonlinear optimisation problems.

`Problem` states and solves a problem, `Solver` also answers questions about the sensitivity of
its solution, and `classify_working_set` turns a solution into a warm start for the SQP method.
"""

from velkin._velkin import Problem, Solver, __version__, classify_working_set

__all__ = ["Problem", "Solver", "__version__", "classify_working_set"]
