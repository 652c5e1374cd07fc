/*
 * Solves the pairs one after another through the virtual `solve`, so whether they share a
 * factorisation is up to the subclass; entries of the longer span that have no partner are
 * ignored.
 */
#include "linsol/aug_system_solver.hpp"

#include <algorithm>

namespace velkin {

SymSolverStatus AugSystemSolver::multi_solve(const AugSystem& system, std::span<const AugRhs> rhs,
                                             std::span<const AugSolution> sol, bool check_neg_evals,
                                             int number_of_neg_evals) {
  for (std::size_t i = 0; i < std::min(rhs.size(), sol.size()); ++i) {
    const SymSolverStatus status =
        solve(system, rhs[i], sol[i], check_neg_evals, number_of_neg_evals);
    if (status != SymSolverStatus::Success) return status;
  }
  return SymSolverStatus::Success;
}

}  // namespace velkin
