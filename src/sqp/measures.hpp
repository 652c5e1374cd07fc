#pragma once

#include <span>
#include <vector>

#include "sqp/sqp_types.hpp"

// How far a point is from a solution. A NaN among the data makes the measure NaN.

namespace velkin {

/// θ: the sum of the violations of the bounds of x and g.
[[nodiscard]] double sqp_l1_violation(const SqpPoint& point, const SqpBounds& bounds);

/// The part of θ that comes from the bounds of x.
[[nodiscard]] double bound_violation(std::span<const double> x, const SqpBounds& bounds);

/// The largest violation of a bound of x or g.
[[nodiscard]] double largest_violation(const SqpPoint& point, const SqpBounds& bounds);

/// ∇f + Jᵀ·lambda.
[[nodiscard]] std::vector<double> lagrangian_gradient(const SqpDerivatives& derivatives,
                                                      std::span<const double> lambda);

/// The errors in the first-order conditions, in max-norms.
struct KktMeasures {
  double dual = 0.0;    ///< Of ∇f + Jᵀ·lambda − z.
  double primal = 0.0;  ///< Of the violations.
  /// Of min(|multiplier|, distance to the bound that its sign selects).
  double complementarity = 0.0;
  /// How much of ∇f + Jᵀ·lambda − z rounding may hide: its terms are known to a few units in their
  /// last place, and where large multipliers cancel, the residual is lost among them.
  double dual_rounding = 0.0;
};

[[nodiscard]] KktMeasures sqp_kkt_measures(const SqpIterate& iterate, const SqpPoint& point,
                                           const SqpDerivatives& derivatives,
                                           const SqpBounds& bounds);

/// Whether x, f and g are all finite.
[[nodiscard]] bool is_finite(const SqpPoint& point);

}  // namespace velkin
