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
  /// The largest rate at which a unit step that keeps within the bounds of x still lessens the
  /// violation, to first order, relative to the largest entry of the Jacobian or to 1 if that is
  /// smaller: 0 where the violation is stationary. The smaller of the rates for the ℓ2 norm and,
  /// with row weights, for the ℓ1 norm; the rows count in proportion to their violation, which the
  /// largest one makes 1.
  double stationarity = kInfinity;
};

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
/// user's units, is clearly above the tolerance and no step nearby lessens it to first order.
/// Never for a restoration problem, whose x is not dense and whose rows its relaxations meet.
[[nodiscard]] bool is_locally_infeasible_at(RunelNlp& nlp, const Vector& x,
                                            const InfeasibilityTolerances& tolerances,
                                            const RowWeights* weights = nullptr);

}  // namespace velkin
