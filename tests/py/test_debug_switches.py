"""The switches that trace the strategies' decisions, each held against what the callback saw."""

import json
import re

import pytest
from support.subprocesses import run_python

ADAPTIVE = {"mu_strategy": "adaptive"}
TAGS = {
    "PD_TAGS": "VK_PD_TAGS",
    "PERT": "PERT",
    "LS": "VK_LS",
    "AMU": "AMU",
    "ORACLE": "VK_PROBE_GUARD",
    "QF": "QF",
    "QF_AGGR": "QF_AGGR",
}


def traced(switch, x0=(1, 5, 5, 1), **options):
    """The `name=value` pairs of each line that the switch adds, and the states by iteration."""
    code = f"""
        import json
        from support.model import hs71
        model = hs71()
        model.x0 = {x0}
        model.intermediate = lambda **state: print(json.dumps(state))
        model.solve(**{options})
    """
    environment = {"VELKIN_LOG_FORMAT": "json", "VELKIN_LOG": "debug", f"VELKIN_DBG_{switch}": ""}
    run = run_python(code, **environment)
    texts = [json.loads(line)["fields"].get("message", "") for line in run.stderr.splitlines()]
    lines = [text for text in texts if text.startswith(tuple(f"[{t}]" for t in TAGS.values()))]
    assert lines and all(line.startswith(f"[{TAGS[switch]}]") for line in lines)
    states = {state["iter_count"]: state for state in map(json.loads, run.stdout.splitlines())}
    return [dict(re.findall(r"(\S+)=(\S+)", line)) for line in lines], states


def shows(text, value):
    return float(text) == pytest.approx(value, rel=1e-2)


def test_each_iteration_has_one_new_matrix_however_many_directions_it_needs():
    lines, states = traced("PD_TAGS", **ADAPTIVE)
    assert len(lines) == len(states) - 1


def test_wrong_inertia_is_traced_where_the_hessian_is_regularised():
    lines, states = traced("PERT", x0=(4, 1.5, 1.5, 4))
    regularised = {k - 1 for k, state in states.items() if state["regularization_size"]}
    assert {int(line["iter"]) for line in lines} == regularised


def test_accepted_steps_are_traced():
    lines, states = traced("LS")
    for line in lines:
        after = states[int(line["iter"]) + 1]
        assert shows(line["alpha"], after["alpha_pr"]) and shows(line["alpha_d"], after["alpha_du"])
        assert int(line["n_steps"]) == after["ls_trials"] - 1


@pytest.mark.parametrize(
    "switch, name, options",
    [
        ("QF", "mu_clamped", {}),
        (
            "AMU",
            "new_mu",
            {
                "adaptive_mu_globalization": "kkt-error",
                "adaptive_mu_kkterror_red_iters": 1,
                "adaptive_mu_kkterror_red_fact": 1e-6,
            },
        ),
    ],
)
def test_the_choice_of_mu_is_traced(switch, name, options):
    lines, states = traced(switch, **ADAPTIVE, **options)
    for line in lines:
        k = int(line["iter"])
        assert shows(line["curr_mu"], states[k]["mu"]) and shows(line[name], states[k + 1]["mu"])


def test_the_quality_function_is_traced_with_its_ingredients():
    lines, states = traced("QF_AGGR", **ADAPTIVE, quality_function_norm_type="max-norm")
    first = lines[0]
    assert [first[name] for name in ("σ", "n_dual", "n_pri", "n_comp")] == ["1.000000e0", *"529"]
    assert shows(first["primal_aggr"], states[0]["inf_pr"])
    assert shows(first["dual_aggr"], states[0]["inf_du"])


def test_the_probing_guard_says_why_it_fires():
    options = {"mu_oracle": "probing", "probing_iterate_quality_factor": 2.0, "max_iter": 5}
    lines, states = traced("ORACLE", **ADAPTIVE, **options)
    first = lines[0]
    mu = states[int(first["iter"])]["mu"]
    assert shows(first["curr_mu"], mu) and shows(first["ratio"], float(first["avrg_compl"]) / mu)
    assert float(first["ratio"]) > float(first["factor"]) == 2
