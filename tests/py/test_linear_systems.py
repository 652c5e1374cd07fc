"""The dumps of the linear systems and the linear solver's switches, in real solves."""

import json

import numpy as np
import pytest
from support.model import hs71
from support.subprocesses import run_python


def dense(n, irn, jcn, vals):
    """The symmetric matrix of 1-based triplets of one triangle."""
    matrix = np.zeros((n, n))
    np.add.at(matrix, (np.subtract(irn, 1), np.subtract(jcn, 1)), vals)
    return matrix + matrix.T - np.diag(matrix.diagonal())


@pytest.fixture
def records_of(tmp_path, monkeypatch):
    def solve(model, **options):
        path = tmp_path / "kkt.jsonl"
        path.unlink(missing_ok=True)
        monkeypatch.setenv("VELKIN_DUMP_KKT", str(path))
        model.solve(**options)
        return [json.loads(line) for line in path.read_text().splitlines()]

    return solve


@pytest.mark.parametrize("hessian", [True, False])
def test_each_record_is_a_system_with_its_solution_or_the_reason_for_none(hessian, records_of):
    model = hs71()
    model.x0 = [4, 1.5, 1.5, 4]  # The Hessian is indefinite on the way from here.
    records = records_of(model, hessian=hessian)
    assert {r["status"] for r in records} == {"Success", "WrongInertia" if hessian else "Success"}
    for r in records:
        matrix = dense(r["n"], r["irn"], r["jcn"], r["vals"])
        negative = np.sum(np.linalg.eigvalsh(matrix) < 0)
        if r["status"] == "Success":
            assert negative == r["num_neg_evals_actual"]
            size = np.max(abs(matrix) @ np.abs(r["sol"]))
            assert matrix @ r["sol"] == pytest.approx(r["rhs"], abs=1e-13 * size)
        else:
            assert r["check_neg_evals"] and negative != r["num_neg_evals_expected"]


def test_the_raw_dump_holds_the_first_system_that_is_not_skipped(tmp_path, records_of):
    skipped = 12  # Without a Hessian, this is a solve for one of several low-rank columns.
    path = tmp_path / "kkt.bin"
    run = run_python(
        "from support.model import hs71; hs71().solve(hessian=False)",
        VELKIN_DBG_KKT_DUMP=str(path),
        VELKIN_DBG_KKT_DUMP_SKIP=str(skipped),
    )
    assert run.stderr.count("VELKIN_DBG_KKT_DUMP is deprecated") == 1

    integers = np.fromfile(path, "<i8")
    n, nnz, nrhs = integers[:3]
    reals = np.fromfile(path, "<f8")[3 + 2 * nnz :]
    expected = records_of(hs71(), hessian=False)[skipped]
    assert (n, nrhs) == (expected["n"], 1)
    assert list(integers[3 : 3 + 2 * nnz]) == expected["irn"] + expected["jcn"]
    assert list(reals) == expected["vals"] + expected["rhs"]


def test_a_switch_holds_unless_its_option_is_set(records_of, monkeypatch):
    def statuses(**options):
        return {record["status"] for record in records_of(hs71(), max_iter=1, **options)}

    monkeypatch.setenv("VELKIN_TIVAK_SINGULAR_PIVOT_FLOOR", "1e3")
    assert statuses() == {"Singular"}
    assert statuses(tivak_singular_pivot_floor=1e-20) == {"Success"}


def test_the_log_names_the_ordering_and_describes_the_factor():
    run = run_python(
        "from support.model import hs71; hs71().solve()",
        VELKIN_LOG_FORMAT="json",
        VELKIN_LOG="debug",
        VELKIN_TIVAK_ORDERING=" Scotch_ND",
    )
    events = [json.loads(line) for line in run.stderr.splitlines()]
    spans = [e["span"] for e in events if e["fields"].get("message") == "kkt solve complete"]
    assert {(s["ordering"], s["n"], s["inertia_neg"]) for s in spans} == {("ScotchND", 7, 2)}
