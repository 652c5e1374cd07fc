"""When the active-set SQP method stops paying: its time beside the interior point's on one family.

The family is the heated plate of the tests: a smooth tracking problem under a discretised PDE,
with as many equalities as grid points and bounds on every variable, solved from the same start
with exact Hessians by both methods. Run it with `make bench`, or after `make build` with
`PYTHONPATH=build/python:tests python3 bench/methods.py [SIDE ...]`.
"""

import sys

from stopwatch import best_seconds  # First: it prepares the environment for NumPy.

from support.scalable import HeatedPlate

SIDES = [5, 10, 20, 40, 60]
SQP = {"algorithm": "active-set-sqp"}


def timed(model, **options):
    results = []
    seconds = best_seconds(lambda: results.append(model.solve(**options)), 1)
    x, info = results[-1]
    model.assert_solved(x, info, 1e-4)
    return seconds, info["iter_count"]


def main(sides):
    print("| Variables | Interior point | Active-set SQP | SQP / interior point |")
    print("|---:|---:|---:|---:|")
    for side in sides:
        model = HeatedPlate(side)
        interior, _ = timed(model)
        sqp, _ = timed(model, **SQP)
        row = f"| {model.n:,} | {interior:.3g} s | {sqp:.3g} s | {sqp / interior:.2g} |"
        print(row, flush=True)


if __name__ == "__main__":
    main([int(side) for side in sys.argv[1:]] or SIDES)
