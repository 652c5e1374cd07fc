#pragma once

#include <functional>
#include <memory>

#include "algorithm/eq_mult/eq_mult_calculator.hpp"
#include "restoration/resto_inner_solver.hpp"

namespace velkin {

/// Runs one inner solve for the outer run with this data and these quantities.
using RestoInnerSolver = std::function<RestoSolveOutcome(
    const RunelData& data, RunelCalculatedQuantities& cq, AcceptabilityGuard guard, bool verbose)>;

/// The magnitudes above which the multipliers at a restored point are discarded.
struct MultiplierResetThresholds {
  double bound_mult = 1000.0;  ///< Above it, all bound multipliers become 1.
  /// Above it, the constraint multipliers become 0. With 0 they are not even estimated.
  double constr_mult = 0.0;
};

/// The restoration phase of the main run: has the ℓ1 norm of the constraint violation lowered by an
/// inner solve, and finds multipliers for the point that this reaches.
class MinC1NrmRestorationPhase final : public RestorationPhase {
 public:
  MinC1NrmRestorationPhase(RestoInnerSolver inner_solver,
                           std::unique_ptr<EqMultCalculator> eq_mult_calculator,
                           MultiplierResetThresholds thresholds = {});

  /// The number of the last inner iteration; 0 after a failure.
  [[nodiscard]] int restoration_iterations() const override { return last_inner_iterations_; }
  /// Uses up the guard. Unless the result is `Failed`, the trial iterate is the point that the
  /// inner run reached: the one to go on from, or the one at which the problem is infeasible.
  /// After `Failed`, the iterates are as they were, and the count is the number of the last inner
  /// row, with which the solve ends.
  RestorationResult run_restoration(RunelData& data, RunelCalculatedQuantities& cq,
                                    AugSystemSolver& aug_solver) override;
  void set_acceptability_guard(AcceptabilityGuard guard) override;
  void set_verbose(bool verbose) override { verbose_ = verbose; }

 private:
  void move_bound_multipliers(RunelData& data, RunelCalculatedQuantities& cq) const;
  void reset_constraint_multipliers(RunelData& data, RunelCalculatedQuantities& cq,
                                    AugSystemSolver& aug_solver);

  RestoInnerSolver inner_solver_;
  std::unique_ptr<EqMultCalculator> eq_mult_calculator_;
  MultiplierResetThresholds thresholds_;
  AcceptabilityGuard acceptability_guard_;
  int last_inner_iterations_ = 0;
  bool verbose_ = true;
};

}  // namespace velkin
