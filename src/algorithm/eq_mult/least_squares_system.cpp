/*
 * Assembles the augmented system from the current Jacobians, with unit weights on x and s, and
 * reports whether the solver succeeded on it.
 */
#include "algorithm/eq_mult/least_squares_system.hpp"

#include "algorithm/calculated_quantities.hpp"

namespace velkin {

bool LeastSquaresSystem::solve(RunelCalculatedQuantities& cq, AugSystemSolver& aug_solver,
                               const AugRhs& rhs, const AugSolution& sol) const {
  // `system` holds raw pointers, so these owners must live until the solve returns.
  const MatrixPtr j_c = cq.curr_jac_c();
  const MatrixPtr j_d = cq.curr_jac_d();
  const SymMatrixPtr w = with_hessian_pattern ? cq.curr_exact_hessian() : nullptr;
  const AugSystem system{.w = w.get(),
                         .w_factor = 0.0,
                         .delta_x = 1.0,
                         .delta_s = 1.0,
                         .j_c = j_c.get(),
                         .delta_c = constraint_regularization,
                         .j_d = j_d.get(),
                         .delta_d = constraint_regularization};
  // One negative eigenvalue is expected per constraint row, and the count is checked only if the
  // solver provides inertia.
  return aug_solver.solve(system, rhs, sol, aug_solver.provides_inertia(),
                          j_c->n_rows() + j_d->n_rows()) == SymSolverStatus::Success;
}

}  // namespace velkin
