#pragma once

#include <span>

#include "qp/active_set_loop.hpp"

namespace velkin {

/// Solves a QP for which no feasible point is known, by way of the larger problem
///
///     minimise q(x) + ρ·Σ (pⱼ + qⱼ)  subject to  bl ≤ A·x + p − q ≤ bu,  p, q ≥ 0
///
/// and the bounds of x, in which any x is feasible. ρ is `QpOptions::elastic_penalty`. The run is
/// returned without the slacks p and q, and is `Infeasible` if its minimiser needs one: then the
/// rows contradict each other, or meeting them takes a multiplier larger than ρ. The run starts
/// from `near` moved into the bounds, or from the origin if `near` is empty.
QpExpected<ActiveSetRun> elastic_solve(const QpContext& context, PivotRules rules,
                                       std::span<const double> near);

}  // namespace velkin
