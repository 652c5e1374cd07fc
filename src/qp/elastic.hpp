#pragma once

#include <span>

#include "qp/active_set_loop.hpp"

namespace velkin {

/// Solves a QP for which no feasible point is known, by way of the larger problem
///
///     minimise q(x) + ρ·Σ (pⱼ + qⱼ)  subject to  bl ≤ A·x + p − q ≤ bu,  p, q ≥ 0
///
/// and the bounds of x, in which any x is feasible. ρ is `QpOptions::elastic_penalty`. The run is
/// returned without the slacks p and q. Where its minimiser needs one, meeting the rows may only
/// take a multiplier larger than ρ: a second such run without the objective then tells, and the
/// run is `Infeasible` only if the rows contradict each other and the bounds. Both runs start from
/// `near` moved into the bounds, or from the origin if `near` is empty.
QpExpected<ActiveSetRun> elastic_solve(const QpContext& context, PivotRules rules,
                                       std::span<const double> near);

}  // namespace velkin
