#pragma once

#include <functional>

#include "algorithm/restoration_phase.hpp"
#include "common/numeric.hpp"
#include "nlp/solver_return.hpp"
#include "restoration/outer_residuals.hpp"

namespace velkin {

/// How the inner run of a restoration ended.
struct InnerRunSummary {
  SolverReturn status;
  int iterations;       ///< Of this run alone.
  double nlp_error;     ///< Of the restoration problem at the last iterate.
  OuterMeasures outer;  ///< At the last iterate.
  bool square;          ///< The outer problem has as many equalities as variables.
  double outer_tol;
  double entry_violation = kInfinity;  ///< The outer violation before the run, in the 1-norm.
  int first_iteration = 0;             ///< The number of its first row in the iteration table.
  /// Whether the outer problem is locally infeasible at the last iterate, by the one judge of that
  /// (`is_locally_infeasible_at`). Asked only when the run points to infeasibility.
  std::function<bool()> point_is_locally_infeasible = [] { return true; };
};

/// The outer problem is locally infeasible when the inner run could not lower a violation that is
/// clearly above the tolerance, because it converged there or gave up after trying long enough,
/// and its last point is one where the violation is stationary. A run that points to infeasibility
/// at a point where the violation could still be lessened has failed.
[[nodiscard]] RestorationResult decide_local_infeasibility(const InnerRunSummary& run);

}  // namespace velkin
