"""What the Python benchmarks share. Import it before NumPy."""

import os
import timeit

# The references get one thread. OpenBLAS reads this when it is loaded.
os.environ["OPENBLAS_NUM_THREADS"] = "1"


def best_seconds(action, repeat):
    return min(timeit.repeat(action, number=1, repeat=repeat))
