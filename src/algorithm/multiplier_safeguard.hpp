#pragma once

#include "algorithm/calculated_quantities.hpp"

namespace velkin {

/// `z` with each entry moved into [mu / (kappa·slack), kappa·mu / slack], for kappa ≥ 1. A slack
/// that is not positive counts as the smallest normal number. Returns `z` itself if no entry moves
/// or mu is negative or NaN.
[[nodiscard]] VectorPtr clamp_against_slack(const VectorPtr& z, const Vector& slack, double mu,
                                            double kappa);

/// Keeps the current bound multipliers within a wide band around mu / slack, so that the
/// primal-dual diagonal cannot drift arbitrarily far from the Hessian of the barrier term.
void correct_bound_multipliers(RunelData& data, RunelCalculatedQuantities& cq);

}  // namespace velkin
