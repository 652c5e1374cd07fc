"""The iteration table, the log and the binary dump, each held against what the callback saw."""

import io
import json
import math
import re
import struct

import numpy as np
import pytest
from support.model import Model, hs71, rosenbrock
from support.subprocesses import run_python

HEADER = "iter      objective   inf_pr   inf_du lg(mu)    ||d|| lg(rg) alpha_du alpha_pr  ls"


def solve_watched(model, **options):
    """The result, and the arguments of each call of `intermediate`."""
    seen = []
    model.intermediate = lambda **state: seen.append(state)
    return *model.solve(**options), seen


def log_of_hs71(**environment):
    code = "from support.model import hs71; hs71().solve()"
    run = run_python(code, VELKIN_LOG_FORMAT="json", **environment)
    return [json.loads(line) for line in run.stderr.splitlines()]


def messages(log):
    return [event["fields"]["message"] for event in log if "message" in event["fields"]]


def test_table_rows_show_each_iterate(capfd):
    model = rosenbrock()
    model.x0 = [-1.0, 3.0]  # The Hessian is indefinite here, and the gradient is (796, 400).
    _, _, seen = solve_watched(model, print_level=5)
    assert any(state["regularization_size"] for state in seen) and len(seen) > 10

    expected = []
    for s in seen:
        if s["iter_count"] % 10 == 0:
            expected.append(HEADER)
        delta = s["regularization_size"]
        rg = f"{math.log10(delta):6.1f}" if delta else "     -"
        expected.append(
            f"{s['iter_count']:4} {s['obj_value'] * 796 / 100:14.7e} {s['inf_pr']:.2e} "
            f"{s['inf_du']:.2e} {math.log10(s['mu']):6.1f} {s['d_norm']:.2e} {rg} "
            f"{s['alpha_du']:.2e} {s['alpha_pr']:.2e}{'f' if s['iter_count'] else ' '}"
            f"{s['ls_trials']:3}"
        )
    assert capfd.readouterr().out.splitlines() == expected


def test_table_is_optional_and_so_are_its_remarks(capfd):
    hs71().solve(print_level=0)
    assert capfd.readouterr().out == ""
    hs71().solve(print_level=5, print_info_string="yes")
    remarks = [row[len(HEADER) :] for row in capfd.readouterr().out.splitlines()[1:]]
    assert remarks[0] == " y" and remarks[-1] == ""


def test_json_log_has_an_event_for_each_iterate():
    _, _, seen = solve_watched(hs71())
    events = [event for event in log_of_hs71() if event["target"] == "velkin::iteration"]
    assert len(events) == len(seen)
    names = {"iter": "iter_count", "objective": "obj_value", "alpha_dual": "alpha_du"}
    names |= {"alpha_primal": "alpha_pr", "regularization": "regularization_size"}
    names |= {name: name for name in ("inf_pr", "inf_du", "mu", "d_norm", "ls_trials")}
    for event, state in zip(events, seen):
        fields = event["fields"]
        assert {name: fields[name] for name in names} == {k: state[v] for k, v in names.items()}
        assert fields["alpha_char"] in " fh" and fields["resto_kind"] == "none"
        assert [span["name"] for span in event["spans"]] == ["solve", "iteration"]


def test_debug_log_describes_each_linear_solve_and_on_request_its_direction():
    _, info, seen = solve_watched(hs71())
    quiet = log_of_hs71(VELKIN_LOG="debug")
    solves = [e["span"] for e in quiet if e["fields"].get("message") == "kkt solve complete"]
    assert len(solves) == info["iter_count"]
    assert all((span["n"], span["inertia_neg"]) == (7, 2) for span in solves)
    assert not any("VK_DELTA" in text for text in messages(quiet))

    traced = messages(log_of_hs71(VELKIN_LOG="debug", VELKIN_DBG_DELTA=""))
    first = [text for text in traced if text.startswith("[VK_DELTA] iter=0 ")]
    assert [re.split("[=:]", text.split()[2])[0] for text in first] == [
        "mu",
        "pert",
        "cq",
        "bound_mults",
    ]
    values = {k: float(v) for k, v in re.findall(r"(\w+)=(\S+)", " ".join(first))}
    assert max(values["dx_amax"], values["ds_amax"]) == pytest.approx(seen[1]["d_norm"], rel=1e-6)
    assert values["c_amax"] == pytest.approx(seen[0]["inf_pr"], rel=1e-6)


def test_directions_of_a_restoration_are_traced_block_by_block():
    code = """
        from support.model import Model
        Model(lambda x: x[0] + x[1], [1, 3], [(-1, lambda x: x @ x, -1)]).solve()
    """
    run = run_python(code, VELKIN_LOG_FORMAT="json", VELKIN_LOG="debug", VELKIN_DBG_DELTA="")
    log = map(json.loads, run.stderr.splitlines())
    lines = [text for text in messages(log) if "VK_DELTA" in text]
    start = next(i for i, text in enumerate(lines) if "dx_blocks_amax" in text) - 1
    traced = {
        re.split("[=:]", text.split()[2])[0]: dict(re.findall(r"(\w+)=([^\s)]+)", text))
        for text in lines[start : start + 12]
    }
    assert " ".join(traced) == (
        "mu dx_blocks_amax dx_blocks_nrm2 dx_blocks_asum dx_orig pert cq gradf_blocks_amax "
        "bound_mults zL_blocks_amax sigx_blocks_amax curr_x_orig"
    )
    blocks = [float(traced["dx_blocks_amax"][name]) for name in ("orig", "nc", "pc", "nd", "pd")]
    assert max(blocks) == float(traced["mu"]["dx_amax"]) and blocks[3:] == [0, 0]
    assert abs(float(traced["dx_orig"]["v"])) == pytest.approx(blocks[0], rel=1e-6)
    assert float(traced["gradf_blocks_amax"]["nc"]) == 1000  # The weight of the violation.


def read_dump(path):
    """The header's dimensions and name, and (iteration, scalars, vectors) of each record."""
    content = path.read_bytes()
    stream = io.BytesIO(content)

    def take(layout):
        return struct.unpack("<" + layout, stream.read(struct.calcsize("<" + layout)))

    magic, version, n_x, n_y, *reserved, name_length = take("8s6i")
    assert (magic, version, reserved) == (b"VELKINIT", 1, [0, 0])
    header = n_x, n_y, stream.read(name_length).decode()
    records = []
    while stream.tell() < len(content):
        iteration, zero, *scalars = take("2i14d")
        vectors = [np.array(take(f"{take('i')[0]}d")) for _ in range(8)]
        assert (zero, *take("i")) == (0, 0)
        records.append((iteration, scalars, vectors))
    return header, records


def test_binary_dump_holds_every_iterate_of_the_last_solve(tmp_path, monkeypatch):
    path = tmp_path / "trace.bin"
    monkeypatch.setenv("RUNEL_ITER_DUMP_PATH", str(path))
    rosenbrock().solve()
    assert read_dump(path)[0] == (2, 0, "")

    monkeypatch.setenv("RUNEL_ITER_DUMP_NAME", "größe")
    x, info, seen = solve_watched(hs71())
    header, records = read_dump(path)
    assert header == (4, 2, "größe") and len(records) == len(seen)
    for (iteration, scalars, vectors), s in zip(records, seen):
        mu, tau, alpha_pr, alpha_du, _, _, _, _, inf_pr, inf_du, theta, again, products, f = scalars
        assert (iteration, mu, tau) == (s["iter_count"], s["mu"], max(0.99, 1 - s["mu"]))
        assert (alpha_pr, alpha_du, inf_pr) == (s["alpha_pr"], s["alpha_du"], s["inf_pr"])
        assert inf_du == again == s["inf_du"]
        point, slack, _, _, z_l, z_u, v_l, v_u = vectors
        product, squares = hs71().constraints(point)
        assert f == hs71().objective(point) and v_u.size == 0
        assert theta == pytest.approx(abs(product - slack[0]) + abs(squares - 40), abs=1e-12)
        by_hand = np.r_[z_l * (point - 1), z_u * (5 - point), v_l * (slack - 25)]
        assert products == pytest.approx(by_hand.max(), abs=1e-6)
    assert np.array_equal(point, x) and np.array_equal(z_l, info["mult_x_L"])


def test_binary_dump_shows_the_regularisation_and_survives_a_restoration(tmp_path, monkeypatch):
    path = tmp_path / "trace.bin"
    monkeypatch.setenv("RUNEL_ITER_DUMP_PATH", str(path))
    infeasible = Model(lambda x: x[0] + x[1], [1, 3], [(-1, lambda x: x @ x, -1)])
    _, info, seen = solve_watched(infeasible)
    assert info["status_msg"] == "Infeasible_Problem_Detected"

    header, records = read_dump(path)
    assert header[:2] == (2, 1)
    assert [iteration for iteration, _, _ in records] == [state["iter_count"] for state in seen]
    regularization = [state["regularization_size"] for state in seen]
    assert [scalars[4] for _, scalars, _ in records] == regularization
    assert regularization[1] == records[1][1][5] > 0  # The slacks get the same as x.


@pytest.mark.parametrize(
    "path, complaint",
    [
        ("", None),
        ("/dev/null/trace.bin", "failed to open `/dev/null/trace.bin` for writing"),
        ("/dev/full", "failed to (flush trace file|write iteration record)"),
    ],
)
def test_a_dump_that_cannot_be_written_costs_one_warning(path, complaint):
    log = log_of_hs71(RUNEL_ITER_DUMP_PATH=path)
    warnings = messages(event for event in log if event["level"] == "WARN")
    assert len(warnings) == (complaint is not None)
    assert all(re.match(f"iter_dump: {complaint}", text) for text in warnings)
    assert sum(event["target"] == "velkin::iteration" for event in log) > 5
