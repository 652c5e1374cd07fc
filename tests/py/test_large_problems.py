"""Sparse problems that are large enough for nested dissection, threads and dense rows."""

import numpy as np
import pytest

from support.scalable import Chain, HeatedPlate, Oscillator, Smoothing


@pytest.mark.parametrize(
    "kind, size", [(Chain, 6_000), (Oscillator, 2_500), (HeatedPlate, 60), (Smoothing, 3_000)]
)
def test_solution_is_a_kkt_point_whatever_the_thread_count(kind, size, monkeypatch):
    model = kind(size)
    x, info = model.solve()
    model.assert_solved(x, info)

    monkeypatch.setenv("TIVAK_PARALLEL", "0")
    assert np.array_equal(model.solve()[0], x)
