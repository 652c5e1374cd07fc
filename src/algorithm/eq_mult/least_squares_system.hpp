#pragma once

#include "linsol/aug_system_solver.hpp"

namespace velkin {

class RunelCalculatedQuantities;

/// The augmented system of the current iterate with the identity in place of the Hessian, which
/// makes its solutions least-squares fits.
struct LeastSquaresSystem {
  /// Whether the Hessian is there, times 0, so that the matrix has the pattern of the later KKT
  /// systems and one symbolic analysis serves all.
  bool with_hessian_pattern;
  /// δc = δd.
  double constraint_regularization = 0.0;

  [[nodiscard]] bool solve(RunelCalculatedQuantities& cq, AugSystemSolver& aug_solver,
                           const AugRhs& rhs, const AugSolution& sol) const;
};

}  // namespace velkin
