"""Many solves on Dask's distributed scheduler, against the same solves one after another."""

import os
from pathlib import Path

import numpy as np

examples = Path(__file__).parents[2] / "examples"


def test_a_sweep_on_worker_processes_repeats_the_serial_solves_bit_for_bit(monkeypatch):
    # The workers are new interpreters: they find the example on the path that they inherit.
    monkeypatch.syspath_prepend(str(examples))
    path = os.environ.get("PYTHONPATH")
    monkeypatch.setenv("PYTHONPATH", os.pathsep.join([str(examples), *filter(None, [path])]))
    import dask_sweep
    from distributed import Client

    spans = np.linspace(0.05, 0.95, 30).tolist()
    with dask_sweep.local_cluster(2) as cluster, Client(cluster) as client:
        on_the_cluster = dask_sweep.sweep(client, spans)
        threads = client.run(lambda: os.environ["TIVAK_NUM_THREADS"])
        processes = client.run(os.getpid)
    one_after_another = [dask_sweep.solve(span) for span in spans]

    assert sorted(threads.values()) == ["1", "1"]
    assert os.getpid() not in processes.values()
    assert [status for status, _ in on_the_cluster] == ["Solve_Succeeded"] * len(spans)
    for (status, x), (serial_status, serial_x) in zip(on_the_cluster, one_after_another):
        assert status == serial_status
        assert x.tobytes() == serial_x.tobytes()
