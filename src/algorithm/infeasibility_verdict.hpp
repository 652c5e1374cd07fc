#pragma once

#include "common/numeric.hpp"
#include "linalg/vector.hpp"

namespace velkin {

class RunelNlp;

/// The multipliers of the rows at a minimiser of ρ·Σ|violation of row i| that a restoration run
/// found: divided by ρ they are the weights of a subgradient of the ℓ1 violation.
struct RowWeights {
  const Vector& y_c;
  const Vector& y_d;
  double penalty;  ///< ρ.
};

/// How the violation of the rows stands at a point, in the user's units.
struct ViolationReport {
  double violation = 0.0;  ///< The largest amount by which a row misses its bounds.
  /// How fast a step within the bounds of x still lessens a weighted sum of the rows' violations,
  /// to first order, relative to the size that slope would have if the rows' slopes did not
  /// cancel, or to the weighted violation per length max(1, ‖x‖∞) if that is larger: 0 where the
  /// violation is stationary. A factor on a row changes none of it. Each row weighs by the step
  /// that would meet it to first order, and, with row weights, the smaller of that rate and the one
  /// of the restoration's subgradient of the ℓ1 norm. Rows whose distance from their bounds is
  /// below a small fraction of the largest count as met.
  double stationarity = kInfinity;
  /// The most, as a fraction of the violation, that a step of at most kPromisedReach in each
  /// variable, within the bounds that the problem gives, lessens the sum of the rows' violations
  /// against those bounds to first order, by the best bound found: in the user's units, or with
  /// each row divided by the largest entry of its gradient, whichever shows less.
  double fall = 1.0;
};

/// What a verdict of local infeasibility promises: no step of at most kPromisedReach in any
/// variable lessens the violation to first order by more than the fraction kPromisedFall of it,
/// measured as `ViolationReport::fall` is.
inline constexpr double kPromisedReach = 0.1;
inline constexpr double kPromisedFall = 1e-6;

struct InfeasibilityTolerances {
  double violation;  ///< A point whose violation is at most this is no evidence of infeasibility.
  double stationarity;
};

/// The rates of `ViolationReport` at most this count as stationary.
inline constexpr double kInfeasibilityStationarityTol = 1e-6;

/// Those of a method whose violations count as met up to `tol`: a violation is clear above both
/// 100·tol and 1e-4, and the rate is `kInfeasibilityStationarityTol`.
[[nodiscard]] InfeasibilityTolerances infeasibility_tolerances(double tol);

[[nodiscard]] ViolationReport violation_report(RunelNlp& nlp, const Vector& x,
                                               const RowWeights* weights = nullptr);

/// The one place where a problem is called locally infeasible at x: where its violation, in the
/// user's units, is clearly above the tolerance, is stationary to the method's own measure, and
/// keeps the promise above against the bounds that the problem gives. Never for a restoration
/// problem, whose x is not dense and whose rows its relaxations meet.
[[nodiscard]] bool is_locally_infeasible_at(RunelNlp& nlp, const Vector& x,
                                            const InfeasibilityTolerances& tolerances,
                                            const RowWeights* weights = nullptr);

}  // namespace velkin
