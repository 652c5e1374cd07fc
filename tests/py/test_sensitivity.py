"""Back-solves, parametric steps and reduced Hessians, against dense algebra and solving again."""

from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import velkin
from support.model import INF, Model, hs71

PINS = [3, 1]


def parametric(p=(1500.0, 2.0)):
    """Badly scaled, with a fixed variable, and inequalities before and between the pinned rows."""
    return Model(
        lambda x: 400 * (x @ x + x[0] * x[3] + np.exp(x[1] * x[4] / 4)),
        [1, 1, 7, 1, 1],
        [
            (-INF, lambda x: x[0] - x[4], 10),
            (p[1], lambda x: x[1] ** 2 + x[4], p[1]),
            (-20, lambda x: x[3], 20),
            (p[0], lambda x: 1000 * x[0] + 300 * x[1] * x[3], p[0]),
        ],
        lb=[-5, 0, 7, -INF, -INF],
        ub=[INF, 9, 7, INF, INF],
    )


def solved(model, **options):
    solver = velkin.Solver(model.problem(**options))
    x, info = solver.solve(model.x0)
    model.assert_solved(x, info, tol=1e-4)
    return solver, x, info


def test_back_solves_match_the_dense_kkt_matrix():
    model = hs71()
    solver, x, info = solved(model, nlp_scaling_method="none", bound_relax_factor=0.0, tol=1e-4)
    assert solver.block_dims == [4, 1, 1, 1, 4, 4, 1, 0]
    (j_d, j_c), z_l, z_u = model.dense_jacobian(x), info["mult_x_L"], info["mult_x_U"]
    # The slack of the inequality is not returned, so its bound's row is left out.
    kkt, unit = np.zeros((15, 16)), np.eye(4)
    kkt[:4, :4], kkt[:4, 5], kkt[:4, 6] = model.dense_hessian(x, info["mult_g"]), j_c, j_d
    kkt[:4, 7:11], kkt[:4, 11:15] = -unit, unit
    kkt[4, [6, 15]] = -1
    kkt[5, :4], kkt[6, :4], kkt[6, 4] = j_c, j_d, -1
    kkt[7:11, :4], kkt[7:11, 7:11] = np.diag(z_l), np.diag(x - 1)
    kkt[11:15, :4], kkt[11:15, 11:15] = -np.diag(z_u), np.diag(5 - x)

    rhs = np.random.default_rng(0).normal(size=(5, solver.kkt_dim))
    singles = np.array([solver.kkt_solve(row) for row in rhs])
    np.testing.assert_allclose(singles @ kkt.T, rhs[:, :15], atol=1e-7)
    np.testing.assert_allclose(solver.kkt_solve_many(rhs.ravel(), 5), singles.ravel(), rtol=1e-9)


@pytest.mark.parametrize("approximation", ["exact", "limited-memory"])
def test_a_batch_of_several_groups_has_the_bits_of_single_solves(approximation):
    solver, _, _ = solved(hs71(), hessian_approximation=approximation)
    rhs = np.random.default_rng(0).normal(size=(19, solver.kkt_dim))
    batch = solver.kkt_solve_many(rhs.ravel(), len(rhs))
    np.testing.assert_array_equal(batch, np.concatenate([solver.kkt_solve(row) for row in rhs]))


@pytest.mark.parametrize("l1", [False, True])
def test_step_and_reduced_hessian_match_solving_again(l1):
    p, h = np.array([1500.0, 2.0]), np.array([1.0, 1e-3])
    again = [
        [parametric(p + sign * step).solve(tol=1e-11) for sign in (1, -1)] for step in np.diag(h)
    ]
    dx_dp = np.array([(up[0] - down[0])[[0, 1, 3, 4]] for up, down in again]) / (2 * h[:, None])
    dlambda = np.array([(up[1]["mult_g"] - down[1]["mult_g"])[PINS] for up, down in again])
    expected_hessian = dlambda / (2 * h[:, None])

    model, deltas = parametric(), [30.0, -0.1]
    solver, _, _ = solved(model, l1_exact_penalty_barrier=l1)
    step, hessian = solver.parametric_step(PINS, deltas), solver.reduced_hessian(PINS)
    np.testing.assert_allclose(step, deltas @ dx_dp, rtol=1e-4)
    np.testing.assert_allclose(hessian.reshape(2, 2), expected_hessian, rtol=1e-4)
    assert np.array_equal(solver.reduced_hessian([1, 1], -2.0), [-2 * hessian[3]] * 4)

    problem = model.problem(l1_exact_penalty_barrier=l1)
    _, info = problem.solve_with_sens(model.x0, PINS, deltas, rh_eigendecomp=True)
    assert np.array_equal(info["dx"], step) and np.array_equal(info["reduced_hessian"], hessian)
    assert len(info["dx_full"]) == solver.kkt_dim
    values = info["reduced_hessian_eigenvalues"]
    vectors = info["reduced_hessian_eigenvectors"].reshape(2, 2).T
    assert values[0] < values[1]
    np.testing.assert_allclose(vectors * values @ vectors.T, hessian.reshape(2, 2))


def test_the_factor_is_the_final_iterates_and_queries_call_nothing():
    rows = [(1, lambda x: x[0], 1), (0, lambda x: x[1] - x[0] ** 2, 0)]
    model = Model(lambda x: x[1] ** 2, [0.5, 0.25], rows)
    solver, _, _ = solved(model)
    for name in "objective", "gradient", "constraints", "jacobian", "hessian":
        setattr(model, name, lambda *_: pytest.fail("a query called the problem"))
    assert solver.reduced_hessian([0]) == pytest.approx([-12])


def test_the_bound_check_clamps_the_step():
    model = Model(lambda x: x @ x, [0, 0], [(1, np.sum, 1)], lb=[0.2, -INF], ub=[INF, 0.9])
    for delta, clamped in [(-1, [-0.3, -0.5]), (1, [0.5, 0.4])]:
        _, info = model.problem().solve_with_sens(model.x0, [0], [delta], sens_boundcheck=True)
        assert info["dx"] == pytest.approx(clamped, abs=1e-6)
        assert np.array_equal(info["dx_full"][:2], info["dx"])


@pytest.mark.parametrize(
    "model, options",
    [
        (hs71(), {"max_iter": 2}),
        (hs71(), {"algorithm": "active-set-sqp"}),
        (Model(np.sum, [1], [(-1, lambda x: x @ x, -1)]), {"l1_exact_penalty_barrier": True}),
    ],
)
def test_nothing_is_kept_without_an_interior_point_solution(model, options):
    solver = velkin.Solver(model.problem(**options))
    solver.solve(model.x0)
    assert (solver.converged, solver.kkt_dim, solver.block_dims) == (False, None, None)
    with pytest.raises(RuntimeError, match="Solver: not converged"):
        solver.kkt_solve([])
    _, info = model.problem(**options).solve_with_sens(model.x0, [model.m - 1], [1.0], True)
    assert info["dx"] is None and info["reduced_hessian"] is None


def spread(a, b, c):
    return a * a + 2 * b * b + c * c


DEPENDENT_ROWS = {
    "repeated": [(1, np.sum, 1), (1, np.sum, 1)],
    "a combination of the others": [
        (1, lambda x: x[0] + x[1], 1),
        (1, lambda x: x[1] - x[2], 1),
        (3, lambda x: 2 * x[0] + 3 * x[1] - x[2], 3),
    ],
}


@pytest.mark.parametrize("rows", DEPENDENT_ROWS.values(), ids=DEPENDENT_ROWS)
def test_a_row_that_depends_on_the_others_cannot_move_alone(rows, capfd):
    model = Model(lambda x: spread(*x), [0, 0, 0], rows)
    solver, _, _ = solved(model)
    for query in lambda: solver.parametric_step([0], [1.0]), lambda: solver.reduced_hessian([0]):
        with pytest.raises(RuntimeError, match="linearly dependent at the solution"):
            query()
    _, info = model.problem().solve_with_sens(model.x0, [0], [1.0], compute_reduced_hessian=True)
    assert (info["status"], info["dx"], info["reduced_hessian"]) == (0, None, None)
    assert "solve_with_sens: no parametric step, because the pinned rows" in capfd.readouterr().err

    # Moving every row so that they still agree is a step, as solving again confirms.
    deltas = np.array([row[0] for row in rows]) * 0.01
    moved = Model(model.f, model.x0, [(lo + d, g, up + d) for (lo, g, up), d in zip(rows, deltas)])
    again = moved.solve(tol=1e-12)[0] - model.solve(tol=1e-12)[0]
    pins = list(range(len(rows)))
    np.testing.assert_allclose(solver.parametric_step(pins, deltas), again, atol=1e-8)


def test_a_pin_must_be_an_equality_and_the_factor_finite():
    model = parametric()
    solver, _, _ = solved(model)
    with pytest.raises(RuntimeError, match="constraint 0 is no equality"):
        solver.parametric_step([0], [1.0])
    with pytest.raises(ValueError, match=r"\[0\] = 0 is an inequality"):
        model.problem().solve_with_sens(model.x0, [0], [1.0])
    for factor in np.nan, np.inf:
        with pytest.raises(ValueError, match="obj_scal = (nan|inf) must be finite"):
            solver.reduced_hessian(PINS, factor)
        with pytest.raises(ValueError, match="must be finite"):
            model.problem().solve_with_sens(model.x0, PINS, rh_eigendecomp=True, obj_scal=factor)


def raise_at_the_end(values):
    raise ZeroDivisionError("at the end")


@pytest.mark.parametrize("spoil", [lambda values: values * np.nan, raise_at_the_end])
def test_a_final_point_without_a_factor_keeps_nothing(spoil, capfd):
    model, calls = hs71(), []
    honest = model.hessian

    def hessian(*arguments):
        calls.append(arguments)
        values = honest(*arguments)
        return spoil(values) if len(calls) == last else values

    last = 0
    model.hessian = hessian
    solver = velkin.Solver(model.problem())
    model.assert_solved(*solver.solve(model.x0))
    # The last call is the one at the final point, for the factor.
    last, calls[:] = len(calls), []
    x, info = solver.solve(model.x0)
    model.assert_solved(x, info)
    assert (solver.converged, solver.kkt_dim, solver.block_dims) == (False, None, None)
    with pytest.raises(RuntimeError, match="Solver: not converged"):
        solver.reduced_hessian([1])
    assert (
        "Solver: no factor is kept for sensitivity, because the Hessian is not finite at the "
        "final point" in capfd.readouterr().err
    )
    last = 0
    solver.solve(model.x0)
    assert solver.converged


@pytest.mark.parametrize(
    "method, arguments, kind, text",
    [
        ("kkt_solve", ([1],), ValueError, "Solver: rhs length 1 != expected 16"),
        ("kkt_solve", ("text",), TypeError, "argument 'rhs': Can't extract `str` to `Vec`"),
        ("kkt_solve", ([np.nan] * 16,), RuntimeError, "Solver: back-solve failed"),
        ("kkt_solve_many", ([np.nan] * 16, 1), RuntimeError, "Solver: back-solve failed"),
        ("kkt_solve_many", ([], 2**60), ValueError, f"kkt_dim (16) = {2**64}"),
        ("parametric_step", ([2], [1]), ValueError, "indices[0] = 2 is not below m = 2"),
        ("parametric_step", ([1], []), ValueError, "deltas length 0 must equal"),
        ("parametric_step", ([0], [1]), RuntimeError, "SensApplication::parametric_step failed"),
        ("reduced_hessian", ([0],), RuntimeError, "compute_reduced_hessian failed"),
    ],
)
def test_a_failed_query_changes_nothing(method, arguments, kind, text):
    solver, _, _ = solved(hs71())
    before = solver.parametric_step([1], [1.0])
    with pytest.raises(kind) as error:
        getattr(solver, method)(*arguments)
    assert text in str(error.value)
    assert np.array_equal(solver.parametric_step([1], [1.0]), before)


def test_a_solver_stays_on_its_thread_but_may_die_on_another():
    solvers = [solved(hs71())[0]]
    with ThreadPoolExecutor(1) as pool:
        with pytest.raises(RuntimeError) as error:
            pool.submit(lambda: solvers[0].converged).result()
        assert str(error.value) == (
            "_velkin::solver::PySolver is unsendable, but sent to another thread: a Solver serves "
            "only the thread that created it. Create a Solver in each thread that needs one; they "
            "may share a Problem"
        )
        pool.submit(solvers.clear).result()
