#pragma once

#include <memory>

#include "linalg/triplet_matrix.hpp"
#include "linsol/aug_system_solver.hpp"
#include "restoration/relaxation_elimination.hpp"

namespace velkin {

/// Solves the augmented systems of the restoration problem at the size of the outer problem's.
///
/// The relaxations enter only through a positive diagonal and identities in the Jacobians.
/// Eliminating them leaves a system of the usual form with the same number of negative eigenvalues,
/// which goes to the wrapped solver. W is a `SymTMatrix` with entries in the first block only, or a
/// `LowRankUpdateSymMatrix` that is projected from that block.
class AugRestoSystemSolver final : public AugSystemSolver {
 public:
  explicit AugRestoSystemSolver(std::unique_ptr<AugSystemSolver> wrapped);

  [[nodiscard]] bool provides_inertia() const override { return wrapped_->provides_inertia(); }
  [[nodiscard]] int number_of_neg_evals() const override { return wrapped_->number_of_neg_evals(); }
  bool increase_quality() override { return wrapped_->increase_quality(); }
  [[nodiscard]] SymSolverStatus last_status() const override { return wrapped_->last_status(); }
  void set_timing_statistics(std::shared_ptr<TimingStatistics> /*timing*/) override {}
  void set_diagnostics(std::shared_ptr<Diagnostics> /*diagnostics*/) override {}

  [[nodiscard]] SymSolverStatus solve(const AugSystem& system, const AugRhs& rhs,
                                      const AugSolution& sol, bool check_neg_evals,
                                      int number_of_neg_evals) override;

 private:
  [[nodiscard]] AugSystem reduce(const AugSystem& system);
  [[nodiscard]] SymMatrixPtr first_block_of(const SymMatrix& w, int n);

  std::unique_ptr<AugSystemSolver> wrapped_;
  SymTMatrixSpacePtr w_space_;
  /// Parts of the reduced system keep their tags for as long as what they are made from does, which
  /// lets the wrapped solver keep its work.
  MemoCell<SymMatrixPtr> w_;
  RelaxationElimination c_{kRelaxC};
  RelaxationElimination d_{kRelaxD};
};

}  // namespace velkin
