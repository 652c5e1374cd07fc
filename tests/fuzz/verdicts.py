"""Whether a status is true, from the problem's formulas and the options' tolerances alone."""

import numpy as np

from support.model import INF

SOLVED, ACCEPTABLE, INFEASIBLE, INTERNAL_ERROR = 0, 1, 2, -199
ROUNDING = 1e-12
# Where the terms of a residual are this many times the tolerance, their rounding alone can hide it.
CANCELLATION = 1e13
LARGEST_BENIGN_MAGNITUDE = 1e10
SMALLEST_USABLE_FACTOR = 1e-100
# Multipliers whose rows pull this much harder than the gradient and the bounds cancel each other.
CANCELLING_FORCES = 1e6
# Rows whose gradients span no more than this fraction of their largest singular value in some
# direction count as dependent.
DEPENDENCE = 1e-10


def scaling_factors(model, options, penalty, at=None):
    """The least that the interior-point method multiplies the objective and each row by, in a
    solve started at x0, or at `at`."""
    if options["nlp_scaling_method"] in ("none", "user-scaling"):
        return np.ones(model.m + 1)
    fixed = model.lb == model.ub
    start = model.x0 if at is None else at
    slopes = np.nan_to_num(abs(model.slopes(np.where(fixed, model.lb, start))), posinf=0)
    largest = slopes.max(axis=1)
    if penalty:
        largest = np.maximum(largest, np.append(penalty, model.cl == model.cu))
    target = np.full(model.m + 1, options["nlp_scaling_constr_target_gradient"])
    target[0] = options["nlp_scaling_obj_target_gradient"]
    factors = np.minimum(1, np.where(target, target, options["nlp_scaling_max_gradient"]) / largest)
    return np.maximum(factors, min(1, options["nlp_scaling_min_value"]))


class Tolerances:
    """What a status promises, in the problem's own units.

    What a multiplier has beyond `idle_multiplier`, times what the distance from its bound has
    beyond `distance`, may be at most `complementarity`.
    """

    def __init__(self, model, options, info, x):
        # The tolerance of stationarity is absolute only here: multipliers that run away, as where
        # none exist, can then excuse nothing.
        self.absolute = options["algorithm"] == "active-set-sqp"
        if self.absolute:
            self.primal, self.complementarity = options["sqp_constr_viol_tol"], 0.0
            self.dual = 2 * options["sqp_dual_inf_tol"]
            self.distance = max(self.primal, options["sqp_dual_inf_tol"])
            self.idle_multiplier = self.dual
            return

        prefix = "acceptable_" if info["status"] == ACCEPTABLE else ""
        # Bounds are relaxed by up to `constr_viol_tol`.
        self.primal = options[prefix + "constr_viol_tol"] + options["constr_viol_tol"]
        self.distance = self.primal
        penalty = 0.0
        if options["l1_exact_penalty_barrier"] == "yes" or (
            options["l1_fallback_on_restoration_failure"] == "yes"
        ):
            penalty = max(options["l1_penalty_init"], options["l1_penalty_max"])
            self.primal += options["l1_slack_tol"] + options["constr_viol_tol"]

        # The tests are made on the scaled problem, and relative to its mean multiplier over 100,
        # both in the factors chosen at x0 and in the larger ones that a solve started at the
        # result would choose: a success is one in both.
        at_start = scaling_factors(model, options, penalty)
        at_result = np.maximum(at_start, scaling_factors(model, options, penalty, at=x))
        self.dual, self.complementarity, dual_at_start = INF, INF, None
        for factors in at_start, at_result:
            multipliers = [info["mult_g"] / factors[1:], info["mult_x_L"], info["mult_x_U"]]
            multipliers = abs(np.hstack([*multipliers, [penalty]])).max()
            overall = options[prefix + "tol"] * max(1 / factors[0], multipliers)
            self.dual = min(self.dual, overall, options[prefix + "dual_inf_tol"] / factors[0])
            dual_at_start = self.dual if dual_at_start is None else dual_at_start
            self.complementarity = min(
                self.complementarity, overall, options[prefix + "compl_inf_tol"] / factors[0]
            )
        # A row that is scaled up can carry any multiplier unnoticed.
        target = options["nlp_scaling_constr_target_gradient"]
        self.idle_multiplier = (
            INF if target or options["nlp_scaling_min_value"] > 1 else dual_at_start
        )


def least_multipliers(lam, row_slopes):
    """The multipliers of least size that put the same force on x through the same rows. Along a
    dependence of the rows' gradients, as between two copies of one row, multipliers of any size
    pull against each other and cancel exactly: the point has the least ones as well."""
    pulling = lam != 0
    least = np.zeros_like(lam)
    if pulling.any():
        rows = row_slopes[pulling]
        least[pulling] = np.linalg.lstsq(rows.T, rows.T @ lam[pulling], rcond=DEPENDENCE)[0]
    return least


def broken_kkt_conditions(model, options, x, info):
    allowed = Tolerances(model, options, info, x)
    lam, z_l, z_u = info["mult_g"], info["mult_x_L"], info["mult_x_U"]
    slopes, values = model.slopes(x), np.append(x, model.constraints(x))
    lower, upper = np.append(model.lb, model.cl), np.append(model.ub, model.cu)
    lower, upper = np.where(lower <= -1e19, -INF, lower), np.where(upper >= 1e19, INF, upper)
    noise = ROUNDING * (1 + abs(values) + np.append(abs(x), abs(slopes[1:]) @ abs(x)))

    distances = np.array([values - lower, upper - values])
    if (violation := (-distances - noise).max()) > allowed.primal:
        yield f"a violation of {violation:.3g}, above {allowed.primal:.3g}"

    weights = np.append(1, lam)
    forces = abs(lam)[:, None] * abs(slopes[1:])
    pulls = max(1, abs(slopes[0]).max(), z_l.max(), z_u.max())
    if forces.max(initial=0) > CANCELLING_FORCES * pulls:
        # At a point without multipliers, as at a cusp, huge ones balance the gradient in rounding:
        # then no smaller ones balance it.
        least = least_multipliers(lam, slopes[1:])
        balance = abs(np.append(1, least) @ slopes - z_l + z_u).max()
        least_forces = (abs(least)[:, None] * abs(slopes[1:])).max()
        if least_forces > CANCELLING_FORCES * pulls or balance > allowed.dual:
            yield (f"rows pulling with {forces.max():.3g} against each other: the point has no "
                   "multipliers")
    stationarity = abs(weights @ slopes - z_l + z_u)
    terms = abs(weights) @ abs(slopes) + z_l + z_u
    stationarity -= ROUNDING * terms
    # A fixed variable's multipliers are worked out to balance its column, not iterated.
    largest = terms[model.lb != model.ub].max(initial=0)
    if allowed.absolute and largest > CANCELLATION * allowed.dual:
        yield f"multipliers so large that rounding hides stationarity, with terms of {largest:.3g}"
    if options["fixed_variable_treatment"] == "make_parameter_nodual":
        stationarity[model.lb == model.ub] = 0
    if stationarity.max() > allowed.dual:
        yield f"a dual infeasibility of {stationarity.max():.3g}, above {allowed.dual:.3g}"

    if min(z_l.min(), z_u.min()) < 0:
        yield "a negative bound multiplier"
    pulls = np.array([np.append(z_l, -lam), np.append(z_u, lam)]) * (1 - ROUNDING)
    pulls, gaps = pulls - allowed.idle_multiplier, distances - noise - allowed.distance
    products = (pulls * gaps)[(pulls > 0) & (gaps > 0) & (lower != upper)]
    if products.max(initial=0) > allowed.complementarity:
        yield f"a complementarity of {products.max():.3g}, above {allowed.complementarity:.3g}"


def untruths(model, options, x, info, sensible):
    """Everything that is wrong with a result. `options` holds the defaults too.

    A failure to converge is no untruth, nor is a failed step. Neither is a local infeasibility,
    unless the case is benign: convex, with `sensible` options, and with no iterate so far out that
    rounding hides whether it is feasible. An internal error always is one.
    """
    status = info["status"]
    benign = model.convex and sensible and model.largest_magnitude < LARGEST_BENIGN_MAGNITUDE
    if status == INTERNAL_ERROR:
        yield "an internal error"
    if status == INFEASIBLE and model.feasible and benign:
        yield "a feasible convex problem is called infeasible"
    if status not in (SOLVED, ACCEPTABLE):
        return

    if options["nlp_scaling_min_value"] < SMALLEST_USABLE_FACTOR:
        return  # The objective may have been scaled away, and its multipliers then overflow.
    results = [x, *(info[key] for key in ("obj_val", "g", "mult_g", "mult_x_L", "mult_x_U"))]
    if not np.isfinite(np.hstack(results)).all():
        yield "a result is not finite"
        return
    if not np.array_equal(np.append(info["obj_val"], info["g"]), model.values(x)):
        yield "the functions' values are not those of the point"
    if sensible and not model.feasible:
        yield "an infeasible problem is solved"
    yield from broken_kkt_conditions(model, options, x, info)
