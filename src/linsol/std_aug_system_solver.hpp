#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "linsol/aug_layout.hpp"
#include "linsol/aug_system_solver.hpp"
#include "linsol/tsym_linear_solver.hpp"

namespace velkin {

/// Assembles an augmented system as one sparse matrix for a direct solver.
///
/// The structure is kept for as long as the patterns stay the same, and the factor for as long as
/// the values do, so solving the same system again costs no factorisation.
class StdAugSystemSolver final : public AugSystemSolver {
 public:
  explicit StdAugSystemSolver(TSymLinearSolver linsol);

  [[nodiscard]] bool provides_inertia() const override { return linsol_.provides_inertia(); }
  [[nodiscard]] int number_of_neg_evals() const override { return num_neg_evals_; }
  bool increase_quality() override;
  [[nodiscard]] SymSolverStatus last_status() const override { return last_status_; }
  void set_timing_statistics(std::shared_ptr<TimingStatistics> timing) override;
  void set_diagnostics(std::shared_ptr<Diagnostics> diagnostics) override;

  [[nodiscard]] SymSolverStatus solve(const AugSystem& system, const AugRhs& rhs,
                                      const AugSolution& sol, bool check_neg_evals,
                                      int number_of_neg_evals) override;
  [[nodiscard]] SymSolverStatus back_solve(const AugSystem& system, const AugRhs& rhs,
                                           const AugSolution& sol) override;
  [[nodiscard]] SymSolverStatus multi_solve(const AugSystem& system, std::span<const AugRhs> rhs,
                                            std::span<const AugSolution> sol, bool check_neg_evals,
                                            int number_of_neg_evals) override;
  [[nodiscard]] std::optional<SymSolverStatus> back_solve_many(const AugSystem& system,
                                                               std::span<double> rhs,
                                                               int nrhs) override;

 private:
  SymSolverStatus set_structure(const AugLayout& layout);
  SymSolverStatus factor_and_solve(bool check_neg_evals, int number_of_neg_evals);
  SymSolverStatus solve_with_factor(std::span<double> rhs, int nrhs);
  SymSolverStatus solve_batch(std::span<const AugRhs> rhs, std::span<const AugSolution> sol);
  [[nodiscard]] bool diagnostics_due() const;
  void dump(const AugRhs& rhs, bool check_neg_evals, int number_of_neg_evals);

  TSymLinearSolver linsol_;
  std::optional<AugLayout> layout_;  ///< The structure that `linsol_` holds.
  std::vector<double> vals_;
  std::vector<double> flat_;   ///< Right-hand sides, and then their solutions.
  bool factor_valid_ = false;  ///< `linsol_` holds an accepted factor of `vals_`.
  SymSolverStatus last_status_ = SymSolverStatus::FatalError;
  int num_neg_evals_ = 0;
  int accepted_neg_evals_ = 0;  ///< Of the last factor that was accepted.
  std::shared_ptr<TimingStatistics> timing_;
  std::shared_ptr<Diagnostics> diagnostics_;
};

}  // namespace velkin
